/*
 * Turns a particle system's lists into ray-traceable disks or streaks. One walk, build, serves two
 * purposes: the constructor runs it to grow the bounds, and generateChildren runs it again to make
 * pooled leaves and hand them to the raycaster. For each particle, addParticle moves the positions
 * to world space and makeLeaf sizes the leaf by its distance from the camera. Leaf numbers follow
 * the order of the walk, and setupHit depends on that order when it turns a hit leaf's number back
 * into a particle number for the shade instance.
 */
#include "geometry/simple/particles/plugin/ParticleTopPrimitive.h"

#include <algorithm>
#include <cmath>

#include "geometry/simple/SplitBounds.h"
#include "geometry/simple/particles/plugin/GeomParticleSystem.h"
#include "geometry/simple/particles/plugin/ParticleDynamicInstance.h"
#include "geometry/simple/particles/plugin/ParticleRandom.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

namespace {

void makeEmpty(StaticBox& box) { box.makeEmpty(); }
void makeEmpty(MovingBox& box) {
    // An inverted time range, so that the first grow replaces both ends with the leaf's own times.
    box.t0 = 1e20f;
    box.t1 = -1e20f;
    box.position.makeEmpty();
    box.velocity.makeEmpty();
}

void grow(StaticBox& box, const StaticBox& leaf) {
    for (int k = 0; k < 3; ++k) {
        box.pmin[k] = std::min(box.pmin[k], leaf.pmin[k]);
        box.pmax[k] = std::max(box.pmax[k], leaf.pmax[k]);
    }
}
void grow(MovingBox& box, const MovingBox& leaf) {
    box.t0 = std::min(box.t0, leaf.t0);
    box.t1 = std::max(box.t1, leaf.t1);
    grow(box.position, leaf.position);
    grow(box.velocity, leaf.velocity);
}

void splitBox(const StaticBox& box, int code, float value, StaticBox& lower, StaticBox& upper) {
    splitStaticBox(box, code, value, lower, upper);
}
void splitBox(const MovingBox& box, int code, float value, MovingBox& lower, MovingBox& upper) {
    splitMovingBox(box, code, value, lower, upper);
}

// What one end of a leaf is made from.
struct LeafEnd {
    Vector position;
    Vector normal;      // disks: towards the camera
    float radius;       // disks
    Vector direction;   // streaks: the way the ribbon extends
    float length;       // streaks
    Vector view;        // streaks: towards the camera
    float halfWidth;    // streaks
};

void setupLeaf(StaticDisk& leaf, const LeafEnd* e, const float*) { leaf.setup(e[0].position, e[0].normal, e[0].radius); }
void setupLeaf(MovingDisk& leaf, const LeafEnd* e, const float* f) {
    leaf.setup(e[0].position, e[1].position, e[0].normal, e[1].normal, e[0].radius, e[1].radius, f[0], f[1]);
}
void setupLeaf(StaticStreak& leaf, const LeafEnd* e, const float*) {
    leaf.setup(e[0].position, e[0].direction, e[0].length, e[0].view, e[0].halfWidth);
}
void setupLeaf(MovingStreak& leaf, const LeafEnd* e, const float* f) {
    leaf.setup(e[0].position, e[1].position, e[0].direction, e[1].direction, e[0].length, e[1].length, e[0].view,
               e[1].view, e[0].halfWidth, e[1].halfWidth, f[0], f[1]);
}

// The offset of copy k of a particle: a point within the unit ball.
Vector copyOffset(ParticleRandom& rng) {
    // The three draws must keep this order and number, or the copies change places. Draws of 0.5,
    // 0 and 0.5 give theta = pi/2, phi = 0 and rho = 0.5, which is the offset (0.5, 0, 0) up to
    // rounding.
    const float theta = float(rng.next()) * 3.1415927f;
    const float phi = float(rng.next()) * 6.2831855f;
    const float rho = float(rng.next());
    return Vector(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)) * rho;
}

}  // namespace

template <class Leaf>
struct ParticleTopPrimitive<Leaf>::End {
    ParticleSnapshot snapshot;
    // An exclusive list index with element 0 counted in: 5 means elements 1 to 4 are walked.
    int count = 0;  // particles the lists can give
    Matrix m;
    Vector offset;
    Vector camera;
    // Sine of the angle one pixel spans. It stays 0 without a frame, and then disk radii and
    // streak widths are 0.
    float pixelFactor = 0.0f;

    // 0 beyond the ids: only a walk that reads no id goes there.
    int idAt(int i) const { return i < snapshot.ids.count ? snapshot.ids.data[i] : 0; }
    Vector velocityAt(int i) const { return snapshot.velocities.count > 0 ? snapshot.velocities.data[i] : Vector(); }
};

template <class Leaf>
ParticleTopPrimitive<Leaf>::ParticleTopPrimitive(ParticleDynamicInstance* instance, int intervalIndex)
    : renderer(instance->plugin->getRenderer()),
      shadeData(instance),
      staticShadeInstance(intervalIndex, instance),
      movingShadeInstance(intervalIndex, instance),
      intervalIndex(intervalIndex),
      instance(instance),
      plugin(instance->plugin),
      renderType(&instance->plugin->render_type),
      multiCount(&instance->plugin->multi_count) {
    const int n = instance->sampleCount;
    for (int e = 0; e <= moving; ++e) {
        const int sample = std::min(intervalIndex + e, n - 1);
        settings[e] = plugin->getParticleSettings(instance->sampleTimes[sample]);
        // Place of the sample in the whole sequence, from 0 to 1: with 5 samples, interval 1 runs
        // from 0.25 to 0.5.
        fractions[e] = n > 1 ? float(intervalIndex + e) / float(n - 1) : 0.0f;
    }
    if (moving)
        movingShadeInstance.loadMovingData(plugin);
    else
        staticShadeInstance.loadData(plugin);
    // Here, on the compile thread: a box asked for on first use would be written by whichever
    // threads asked first, reading the system's lists through counts that are not atomic.
    makeEmpty(bounds);
    build(false);
}

template <class Leaf>
ParticleTopPrimitive<Leaf>::~ParticleTopPrimitive() {
    leaves.clear();
}

template <class Leaf>
PluginBase* ParticleTopPrimitive<Leaf>::getShadeInstance() {
    // The constructor loaded just this variant; the other one holds no particle data.
    return moving ? movingShadeInstance.asShadeInstance() : staticShadeInstance.asShadeInstance();
}

template <class Leaf>
uintptr_t ParticleTopPrimitive<Leaf>::getInstanceObject() {
    return instance->registration;
}

template <class Leaf>
int ParticleTopPrimitive<Leaf>::particleOfLeaf(int leafIndex) const {
    // Undoes the numbering of makeLeaf. With a first index of 100 and 3 leaves to a particle, leaf
    // 107 gives (107 - 100) / 3 = 2.
    const int multi = *multiCount > 0 ? *multiCount : 1;
    return (leafIndex - firstLeafIndex) / multi;
}

template <class Leaf>
void ParticleTopPrimitive<Leaf>::getBBox(Box& out) {
    out = bounds;
}

template <class Leaf>
void ParticleTopPrimitive<Leaf>::splitBBox(int code, float value, Box& lower, Box& upper) {
    QUtils::splitBox(bounds, code, value, lower, upper);
}

template <class Leaf>
int ParticleTopPrimitive<Leaf>::build(bool create) {
    QuilFrameData* frame = renderer ? renderer->getFrameData() : nullptr;
    const int multi = *multiCount > 0 ? *multiCount : 1;
    End ends[2];
    for (int e = 0; e <= moving; ++e) {
        End& end = ends[e];
        const int sample = intervalIndex + e;
        // An interval without its end sample yields nothing: the bounds stay empty and no leaf is
        // made.
        if (sample >= instance->sampleCount) return 0;
        plugin->readParticleSnapshot(end.snapshot, instance->sampleTimes[sample],
                                     SnapshotPositions | SnapshotIds | (streak ? SnapshotVelocities : 0));
        // Without ids there are no leaves. Lists of other lengths than the positions: walk as far
        // as every list the step reads reaches; ids are read only to match particles across an
        // interval and to seed copies (missing velocities are zero).
        end.count = end.snapshot.ids.count > 0 ? end.snapshot.positions.count : 0;
        if (moving || seedsCopies()) end.count = std::min(end.count, end.snapshot.ids.count);
        if (streak && end.snapshot.velocities.count > 0)
            end.count = std::min(end.count, end.snapshot.velocities.count);
        const TraceTransform& tm = instance->sampleTransforms[sample];
        end.m = tm.m;
        end.offset = tm.offs.toVector();
        if (frame) {
            TracePoint camera = frame->cameraPos;
            if (moving && frame->cameraMoving)
                camera = renderer->getSequenceData()->cameraMotion.pointToTime(camera, fractions[e]);
            end.camera = camera.toVector();
            end.pixelFactor = std::sin(frame->fov / float(frame->imgWidth));
        }
    }

    int running = 0;
    if (!moving) {
        for (int i = 1; i < ends[0].count; ++i) {
            const int index[2] = {i, i};
            addParticle(ends, index, ends[0].idAt(i), create, running);
        }
        return running;
    }
    // Particles matched by id (both lists ascending); those gone by the interval's end keep
    // their numbers unused, those that appear during it are left out.
    for (int i = 1, j = 1; i < ends[0].count; ++i) {
        // Take ids 3, 5, 8 at the start and 3, 8, 9 at the end, with a multi count of 1: 3 takes
        // number 0, 5 leaves number 1 unused, 8 takes number 2, and 9 is passed over. The search
        // for j never goes back, which is why both lists must ascend.
        const int id = ends[0].idAt(i);
        while (j < ends[1].count && ends[1].idAt(j) < id) ++j;
        if (j >= ends[1].count) break;
        if (id < ends[1].idAt(j)) {
            running += multi;
            continue;
        }
        const int index[2] = {i, j};
        addParticle(ends, index, id, create, running);
    }
    return running;
}

template <class Leaf>
void ParticleTopPrimitive<Leaf>::addParticle(const End* ends, const int* index, int id, bool create, int& running) {
    Vector positions[2], velocities[2];
    for (int e = 0; e <= moving; ++e) {
        positions[e] = ends[e].m * ends[e].snapshot.positions.data[index[e]] + ends[e].offset;
        velocities[e] = ends[e].velocityAt(index[e]);
    }
    makeLeaf(ends, positions, velocities, create, running);
    if (!seedsCopies()) return;
    // Seeding afresh for each particle makes its copies independent of the particles before it,
    // and lets the bounds walk and the create walk draw the same offsets.
    ParticleRandom rng(id);
    // The particle itself is the first of the multi count, so a count of 3 adds two copies.
    for (int k = 1; k < *multiCount; ++k) {
        const Vector offset = copyOffset(rng);
        Vector copies[2];
        // One offset serves both ends, so a copy keeps its direction from the particle through the
        // interval while the radius may change.
        for (int e = 0; e <= moving; ++e) copies[e] = positions[e] + offset * settings[e].multiRadius;
        makeLeaf(ends, copies, velocities, create, running);
    }
}

template <class Leaf>
void ParticleTopPrimitive<Leaf>::makeLeaf(const End* ends, const Vector* positions, const Vector* velocities,
                                          bool create, int& running) {
    LeafEnd leafEnds[2];
    for (int e = 0; e <= moving; ++e) {
        const End& end = ends[e];
        LeafEnd& le = leafEnds[e];
        const Vector& P = positions[e];
        le.position = P;
        // Half the width of a pixel at the particle's distance. With a pixelFactor of 0.001 and a
        // distance of 100 this is 0.05, so a point size of 4 gives a radius of 0.2.
        const float screenScale = end.pixelFactor * (P - end.camera).length() * 0.5f;
        if (streak) {
            const Vector v = end.m * velocities[e];
            // The ribbon trails behind the particle. A world speed of 10 with a tailLength of 0.5
            // gives a length of 10 * 0.8 * 0.5 = 4.
            le.direction = -v;
            le.length = v.length() * 0.8f * settings[e].tailLength;
            le.view = end.camera - P;
            le.halfWidth = screenScale * settings[e].lineWidth;
        } else {
            le.normal = end.camera - P;
            le.radius = screenScale * settings[e].pointSize;
        }
    }
    if (!create) {
        Leaf probe;
        setupLeaf(probe, leafEnds, fractions);
        grow(bounds, probe.bbox());
        ++running;
        return;
    }
    Leaf* leaf = leaves.push();
    leaf->owner = this;
    leaf->primitiveId = uint32_t(firstLeafIndex + running);
    ++running;
    setupLeaf(*leaf, leafEnds, fractions);
}

template <class Leaf>
void ParticleTopPrimitive<Leaf>::releaseLeaves(DynamicRaycaster* raycaster, int threadIndex) {
    // The raycaster was given pointers to the leaves, so it must let go of them before clear
    // returns them to the pool.
    if (raycaster) leaves.forEach([&](Leaf& leaf) { raycaster->releasePrimitive(threadIndex, &leaf); });
    leaves.clear();
}

template <class Leaf>
int ParticleTopPrimitive<Leaf>::generateChildren(DynamicRaycaster* raycaster, int threadIndex) {
    const bool firstExpansion = firstLeafIndex < 0;
    // makeLeaf needs the first number before the count is known, so the start is asked for with a
    // size of 0 and the range is taken after build. A reservation by another primitive in between
    // would overlap it.
    if (firstExpansion) firstLeafIndex = raycaster->reserveIds(0);
    // A repeated expansion would otherwise append to the leaves of the one before.
    releaseLeaves(raycaster, threadIndex);
    runningCount = build(true);
    leaves.forEach([&](Leaf& leaf) { raycaster->addPrimitive(threadIndex, &leaf, this, int(leaf.primitiveId)); });
    if (firstExpansion) raycaster->reserveIds(runningCount);
    return leaves.count * int(sizeof(Leaf));
}

template <class Leaf>
int ParticleTopPrimitive<Leaf>::freeChildren(DynamicRaycaster* raycaster, int threadIndex) {
    const int count = leaves.count;
    releaseLeaves(raycaster, threadIndex);
    return count * int(sizeof(Leaf));
}

template <class Leaf>
void ParticleTopPrimitive<Leaf>::setupHit(const RayRecord& ray, IntersectionData& record) {
    const Leaf* leaf = static_cast<const Leaf*>(ray.hitPrimitive);
    record.primitive = leaf;
    record.shadeData = shadeData.asShadeable();
    record.quilShadeData = shadeData.asQuilShadeData();
    record.shadeInstance = getShadeInstance();
    record.registration = instance->registration;
    record.hitID = ray.hitID;
    record.faceIndex = 0;
    // A record without a leaf gets particle -1, for which the shade instance's lookups give zero
    // values.
    const int particle = leaf ? particleOfLeaf(int(leaf->primitiveId)) : -1;
    record.particleIndex[0] = record.particleIndex[1] = particle;
    Vector normal;
    if (leaf) const_cast<Leaf*>(leaf)->getGeomNormal(&normal, ray);
    record.normal = record.geomNormal = normal;
    record.distance = ray.hitDistance;
    record.point = ray.origin + TracePoint(ray.dir) * ray.hitDistance;
    for (float& b : record.bary) b = 0.0f;
    record.p0 = record.edge1 = record.edge2 = Vector();
    record.hitParam = ray.hitParam;
}

// The definitions above are visible in this file alone, so a new leaf type needs a line here, an
// extern line in the header, its traits and a setupLeaf overload.
template class ParticleTopPrimitive<StaticDisk>;
template class ParticleTopPrimitive<MovingDisk>;
template class ParticleTopPrimitive<StaticStreak>;
template class ParticleTopPrimitive<MovingStreak>;

}  // namespace QUtils
