/*
 * Expands displaced meshes into faces that rays can hit, then turns a hit on a micro-triangle into
 * the record that shading reads. Construction fixes the bounding box from the instance's samples;
 * generateChildren builds the faces and registers them, and freeChildren undoes that. In the 3D
 * kinds, single and bundle hits meet in fill, which climbs from the micro-triangle to its mesh
 * face, lets fillDisplacedHit write the undisplaced geometry and ends in finishNormals. Both sides
 * share children, childCount and firstID, so the faces have to stay alive while hits on them are
 * being set up.
 */
#include "geometry/displaced/DisplacedMeshPrimitive.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "geometry/displaced/BundleLanes.h"
#include "geometry/displaced/DisplacedMeshFaces.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

// ---------------------------------------------------------------------------------------------
// Shared by every kind

void MeshEdgeTable::build(const int* faces, int faceCount) {
    edges.clear();
    // The clamp comes before the cast, because a negative count turned into size_t would ask for a
    // huge array.
    sideEdges.assign(size_t(std::max(faceCount, 0)) * 3, -1);
    std::unordered_map<uint64_t, int> latest;  // vertex pair -> its newest edge
    latest.reserve(size_t(std::max(faceCount, 0)) * 2);
    // For faces (0,1,2) and (2,1,3), face 1 goes first and makes edges 0, 1 and 2. Face 0 then
    // makes edge 3, joins edge 0 through its side 1-2 and makes edge 4, so sideEdges reads 3, 0,
    // 4, 0, 1, 2.
    for (int f = faceCount - 1; f >= 0; --f)
        for (int side = 0; side < 3; ++side) {
            const int a = faces[3 * f + side], b = faces[3 * f + (side + 1) % 3];
            // Smaller index in the high half, larger in the low half: sides 5-2 and 2-5 give the
            // same key, so neighbours that wind the shared side in opposite directions still meet.
            const uint64_t key = (uint64_t(uint32_t(std::min(a, b))) << 32) | uint32_t(std::max(a, b));
            auto found = latest.find(key);
            int e;
            if (found != latest.end() && edges[size_t(found->second)].faceCount < 2) {
                e = found->second;
            } else {
                e = int(edges.size());
                edges.push_back(Edge{{a, b}, {-1, -1}, {-1, -1}, {-1, -1}, 0});
                // Replaces a full edge as the newest of its pair: of four faces on one vertex
                // pair, the third starts a second edge and the fourth joins that one.
                latest[key] = e;
            }
            // Taken after the push_back above, which may move the array and would leave an earlier
            // reference dangling.
            Edge& edge = edges[size_t(e)];
            edge.face[edge.faceCount] = f;
            edge.side[edge.faceCount] = side;
            edge.opposite[edge.faceCount] = faces[3 * f + (side + 2) % 3];
            ++edge.faceCount;
            sideEdges[size_t(3 * f + side)] = e;
        }
}

void fillDisplacedHit(const RayRecord& ray, IntersectionData& record, const void* child, PluginBase* shadeData,
                      QuilShadeData* quilShadeData, PluginBase* shadeInstance, uintptr_t registration,
                      const Vector corners[3]) {
    record.primitive = child;
    record.shadeData = shadeData;
    record.quilShadeData = quilShadeData;
    record.shadeInstance = shadeInstance;
    record.registration = registration;
    record.reserved = 0;
    record.hitID = ray.hitID;
    record.distance = ray.hitDistance;
    // The distance counts multiples of ray.dir as stored, so the direction must not be normalised
    // here.
    record.point = ray.origin + TracePoint(ray.dir) * ray.hitDistance;
    record.p0 = corners[0];
    record.edge1 = corners[1] - corners[0];
    record.edge2 = corners[2] - corners[0];
}

float hitFootprint(const RayRecord& ray, QuilContext* rc) {
    if (!rc) return 0.0f;
    // Converts the hit distance to a length in space: a direction of length 2 hit at distance 3
    // gives 6.
    const float t = float(ray.hitDistance) * ray.dir.length();
    return std::min((rc->dPdx + rc->dDdx * t).length(), (rc->dPdy + rc->dDdy * t).length());
}

namespace {

QuilContext* contextOf(BaseDisplacedMeshInstance* instance, int threadIndex) {
    return instance->renderer ? instance->renderer->getShadeContext(threadIndex) : nullptr;
}

// The limit is on the squared length, so it stands for a length of 1e-12. The finite checks are
// needed because an infinite component would pass the length test.
bool usable(const Vector& n) {
    return std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z) && n.lengthSqr() > 1e-24f;
}

void orient(bool flipped, Vector& g, Vector& n) {
    if (!flipped) return;
    g = -g;
    n = -n;
}

// The hit's geometric normal (of the micro-triangle) and shading normal. Vector displacement
// moves points sideways too: a single hit takes the displaced piece's own normal over the ray's
// footprint; a bundle hit, or a vanishing normal (no ray differentials), takes bumpNormal().
template <class Micro, class Piece, class BumpNormal>
void finishNormals(BaseDisplacedMeshInstance* instance, const RayRecord& ray, IntersectionData& record, Micro* micro,
                   Piece* piece, bool bundle, BumpNormal bumpNormal) {
    Vector g, n;
    // Comes from the micro-triangle itself, before any flip; the instance's flip is applied once,
    // further down, to both normals together.
    micro->getGeomNormal(&g, ray);
    if (!bundle && instance->settings.vector_displacement)
        n = piece->displacedNormal(ray, hitFootprint(ray, contextOf(instance, ray.threadIndex)), ray.threadIndex);
    // The order of the tests matters: n is unset for bundles and without vector displacement, and
    // the first two conditions keep usable() from reading it then.
    if (bundle || !instance->settings.vector_displacement || !usable(n)) n = bumpNormal();
    orient(instance->flipped != 0, g, n);
    record.geomNormal = g;
    record.normal = n;
}

}  // namespace

template <class Box, int Moving>
void DisplacedMeshPrimitiveCommon<Box, Moving>::setupHitBundle(const RayBundle& rays, HitBundle& hits,
                                                               const uint8_t* rayIndices, unsigned count) {
    // The virtual fillBundleRecord lets the concrete kind decide how a lane is filled. A null
    // index list fills nothing.
    forListedLanes(rays, hits, rayIndices, count,
                   [this](const RayRecord& ray, IntersectionData& record, int) { fillBundleRecord(ray, record); });
}

// The header declares these two instantiations extern and the body of setupHitBundle is here, so
// another Box and Moving pair needs a line in both places.
template class DisplacedMeshPrimitiveCommon<StaticBox, 0>;
template class DisplacedMeshPrimitiveCommon<MovingBox, 1>;

// ---------------------------------------------------------------------------------------------
// Static kinds

StaticDisplacedMeshPrimitiveBase::StaticDisplacedMeshPrimitiveBase(BaseDisplacedMeshInstance* inst)
    : DisplacedMeshPrimitiveCommon(inst, 0) {
    const DisplacementSettings& s = inst->settings;
    // The base constructor has already set mesh to sample 0. The instance's settings, transforms
    // and normal matrices must be final by now, as the box is not recomputed on expansion.
    box = mesh->getDisplacedBox(s.minDisplacement, s.maxDisplacement, inst->sampleTransforms[0],
                                inst->sampleNormalMatrices[0], s.keep_continuity);
}

void StaticDisplacedMeshPrimitiveBase::splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) {
    // Both halves start as the whole box and lose one side: 0 to 10 cut at 4 becomes 0 to 4 and 4
    // to 10. The value is not clamped, so it must lie within the box.
    lower = upper = box;
    lower.pmax[axis] = value;
    upper.pmin[axis] = value;
}

void StaticDisplacedMeshPrimitiveBase::fillCommon(const RayRecord& ray, IntersectionData& record,
                                                  const void* hitChild, const Vector corners[3]) {
    fillDisplacedHit(ray, record, hitChild, shadeData.asShadeable(), shadeData.asQuilShadeData(),
                     shadeInstance.asShadeInstance(), instance->registration, corners);
}

int StaticDisplacedMeshPrimitive::generateChildren(DynamicRaycaster* raycaster, int threadIndex) {
    delete[] children;
    // Sized for the full face count up front, since the raycaster is given pointers into this
    // array and it must not move while it is being filled. Skipped faces leave unused entries at
    // the end.
    children = new StaticDisplacedTriangle[size_t(mesh->getNumFaces())];
    forEachUsableFace(raycaster, [&](int f, const Vector p[3], const Vector n[3]) {
        // Equal rates on all sides let neighbouring faces agree without an edge table, which the
        // moving kind needs.
        const float rates[3] = {1, 1, 1};
        StaticDisplacedTriangle& child = children[childCount++];
        child.init(static_cast<StaticDisplacementFunc*>(instance), p, n, rates, this, firstID + f, f);
        child.owner = this;
        // The ID follows the mesh face, not the child slot: if face 1 of 4 has no area, slots 0, 1
        // and 2 hold faces 0, 2 and 3 with IDs firstID + 0, + 2 and + 3.
        raycaster->addPrimitive(threadIndex, &child, this, firstID + f);
    });
    // Counts the faces in use, not the allocated entries, which matches the figure freeChildren
    // returns for them.
    return childCount * kStaticDisplacedFaceBytes;
}

int StaticDisplacedMeshPrimitive::freeChildren(DynamicRaycaster* raycaster, int threadIndex) {
    // Leaves firstID alone, so a later expansion gives the faces the same IDs again. A second call
    // in a row finds no children and returns 0.
    return releaseFaces(raycaster, threadIndex, children, childCount);
}

Vector* StaticDisplacedMeshPrimitive::getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) {
    // rayIndex has to be a lane from 0 to 63, as it is passed on without the range test that
    // forListedLanes makes.
    return getGeomNormal(out, bundleRay(rays, hits, rayIndex));
}

Vector* StaticDisplacedMeshPrimitive::getGeomNormal(Vector* out, const RayHit& ray) {
    return flippedGeomNormal<StaticGridTriangle>(out, ray, instance->flipped);
}

void StaticDisplacedMeshPrimitive::setupHit(const RayRecord& ray, IntersectionData& record) {
    fill(ray, record, false);
}

void StaticDisplacedMeshPrimitive::fill(const RayRecord& ray, IntersectionData& record, bool bundle) {
    // The casts are unchecked and rely on the hit primitive being a micro-triangle of this kind.
    // Its grid is a piece of a displaced face, and the piece points to the face.
    auto* micro = const_cast<StaticGridTriangle*>(static_cast<const StaticGridTriangle*>(ray.hitPrimitive));
    auto* piece = static_cast<StaticDisplacedSubTriangle*>(micro->grid);
    const StaticDisplacedTriangle* face = piece->face;
    // Weights over the whole mesh face rather than the piece or micro-triangle, so they go
    // together with faceIndex in the record and in displacedNormal.
    const Vector w = piece->grid.faceCoordinates(piece->microIndex(ray), ray.hitBary);
    fillCommon(ray, record, micro, face->p);
    // With firstID 100, primitive ID 103 is mesh face 3, even when skipped faces put it in an
    // earlier slot.
    record.faceIndex = faceOfID(face->primitiveID);
    record.bary[0] = w.x;
    record.bary[1] = w.y;
    record.bary[2] = w.z;
    // Must follow the faceIndex assignment, because the lambda reads it from the record. It runs
    // only when the displaced piece's own normal is not used.
    finishNormals(instance, ray, record, micro, piece, bundle,
                  [&] { return instance->displacedNormal(ray.threadIndex, record.faceIndex, w); });
}

// ---------------------------------------------------------------------------------------------
// Moving kinds

MovingDisplacedMeshPrimitiveBase::MovingDisplacedMeshPrimitiveBase(BaseDisplacedMeshInstance* inst, int k)
    : DisplacedMeshPrimitiveCommon(inst, k), sample(k), next(inst->nextMeshes[k]) {
    const DisplacementSettings& s = inst->settings;
    // Reads samples k and k + 1, so k may be at most sampleCount - 2. The time calls work here
    // because instance and sample are initialised before the body.
    box = mesh->getDisplacedMovingBox(s.minDisplacement, s.maxDisplacement, s.keep_continuity, startTime(),
                                      endTime(), inst->sampleTransforms[k], inst->sampleTransforms[k + 1],
                                      inst->sampleNormalMatrices[k], inst->sampleNormalMatrices[k + 1], next);
}

// Needs at least two samples. With five, segment 1 runs from 0.25 to 0.5, and its end is computed
// from the same numbers as the start of segment 2, so the segments meet exactly.
float MovingDisplacedMeshPrimitiveBase::startTime() const { return float(sample) / float(instance->sampleCount - 1); }

float MovingDisplacedMeshPrimitiveBase::endTime() const {
    return float(sample + 1) / float(instance->sampleCount - 1);
}

void MovingDisplacedMeshPrimitiveBase::splitBBox(int code, float value, MovingBox& lower, MovingBox& upper) {
    lower = upper = box;
    // Codes 0 to 2 cut the position bounds on x, y or z and 4 to 6 the velocity bounds; code 5
    // cuts velocity on y. Codes 3 and 7 name no axis and leave both halves whole.
    const int axis = code % 4;
    if (axis > 2) return;
    (code / 4 == 0 ? lower.position : lower.velocity).pmax[axis] = value;
    (code / 4 == 0 ? upper.position : upper.velocity).pmin[axis] = value;
}

int MovingDisplacedMeshPrimitive::generateChildren(DynamicRaycaster* raycaster, int threadIndex) {
    const int faces = mesh->getNumFaces();
    // One rate per mesh edge, from the segment's start positions.
    MeshEdgeTable table;
    table.build(mesh->getFaces(), faces);
    std::vector<float> edgeRates(table.edges.size());
    const Transform tm = instance->sampleTransforms[sample].toTransform();
    const Vector* vertices = mesh->getVertices();
    auto* rateFunc = static_cast<StaticDisplacementFunc*>(instance);
    for (size_t e = 0; e < table.edges.size(); ++e) {
        const MeshEdgeTable::Edge& edge = table.edges[e];
        // Evaluated once for the edge, with its vertices in one fixed order, so the result cannot
        // differ between the two faces even if the rate depends on that order.
        edgeRates[e] = rateFunc->getEdgeRate(tm.m * vertices[edge.vertex[0]] + tm.offs,
                                             tm.m * vertices[edge.vertex[1]] + tm.offs);
    }
    delete[] children;
    children = new MovingDisplacedTriangle[size_t(faces)];
    const float t0 = startTime(), t1 = endTime();
    forEachUsableFace(raycaster, [&](int f, const Vector p0[3], const Vector p1[3], const Vector n0[3],
                                     const Vector n1[3]) {
        float rates[3];
        // The table is indexed by mesh face f, not by child slot, so skipped faces do not shift
        // the lookup.
        for (int s = 0; s < 3; ++s) rates[s] = edgeRates[size_t(table.sideEdges[size_t(3 * f + s)])];
        MovingDisplacedTriangle& child = children[childCount++];
        child.init(static_cast<MovingDisplacementFunc*>(instance), rates, p0, p1, n0, n1, t0, t1, threadIndex, this,
                   firstID + f, f);
        child.owner = this;
        raycaster->addPrimitive(threadIndex, &child, this, firstID + f);
    });
    return childCount * kMovingDisplacedFaceBytes;
}

int MovingDisplacedMeshPrimitive::freeChildren(DynamicRaycaster* raycaster, int threadIndex) {
    return releaseFaces(raycaster, threadIndex, children, childCount);
}

Vector* MovingDisplacedMeshPrimitive::getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) {
    return getGeomNormal(out, bundleRay(rays, hits, rayIndex));
}

Vector* MovingDisplacedMeshPrimitive::getGeomNormal(Vector* out, const RayHit& ray) {
    return flippedGeomNormal<MovingGridTriangle>(out, ray, instance->flipped);
}

void MovingDisplacedMeshPrimitive::setupHit(const RayRecord& ray, IntersectionData& record) {
    fill(ray, record, false);
}

void MovingDisplacedMeshPrimitive::fill(const RayRecord& ray, IntersectionData& record, bool bundle) {
    auto* micro = const_cast<MovingGridTriangle*>(static_cast<const MovingGridTriangle*>(ray.hitPrimitive));
    // Here the micro-triangle's grid is the displaced face itself, with no piece in between as in
    // the static kind.
    auto* face = static_cast<MovingDisplacedTriangle*>(micro->grid);
    const float time = ray.time;
    // The hit ID numbers micro-triangles: with firstMicroID 500, hit ID 507 is micro-triangle 7 of
    // this face.
    const Vector w = face->grid.faceCoordinates(int(ray.hitID) - face->grid.firstMicroID, ray.hitBary);
    // Corners are taken at the ray's own time, so the recorded face is where this ray met it and
    // not at either end of the segment.
    const Vector corners[3] = {face->cornerAt(0, time), face->cornerAt(1, time), face->cornerAt(2, time)};
    fillDisplacedHit(ray, record, micro, shadeData.asShadeable(), shadeData.asQuilShadeData(),
                     shadeInstance.asShadeInstance(), instance->registration, corners);
    record.faceIndex = faceOfID(face->primitiveID);
    record.bary[0] = w.x;
    record.bary[1] = w.y;
    record.bary[2] = w.z;
    finishNormals(instance, ray, record, micro, face, bundle,
                  [&] { return instance->displacedNormal(ray.threadIndex, record.faceIndex, w, time); });
}

}  // namespace QUtils
