// The 2D kinds of the displaced mesh primitive: one height-field face per mesh face over the
// instance's map, laid on through the map channel's UVs.
#include "geometry/displaced/DisplacedMeshFaces.h"
#include "geometry/displaced/DisplacedMeshPrimitive.h"
#include "geometry/mesh/MapChannel.h"

namespace QUtils {

namespace {

// dP/du and dP/dv at a corner: the first two columns of the inverted UVW frame (products in
// double precision), through the sample's matrix.
void uvDerivatives(const Vector frame[3], const Matrix& m, Vector& dPdu, Vector& dPdv) {
    Vector columns[3];
    // A frame that cannot be inverted gives zero derivatives instead of leaving both outputs
    // unset.
    if (!invertFrameColumns(frame, columns)) {
        dPdu = dPdv = Vector();
        return;
    }
    dPdu = m * columns[0];
    dPdv = m * columns[1];
}

// The result may be null: both generateChildren methods test it before mapFace, which dereferences
// it without a check.
MapChannel* channelOf(MeshInfo* mesh, int number) { return mesh->getMapChannel(mesh->findMapChannel(number)); }

// UVs and derivatives of a face's corners from the channel; the positions must be set (for
// the mirror test).
void mapFace(StaticDisplacedTri2d& face, MapChannel* channel, MeshInfo* mesh, int f, const Matrix& m) {
    for (int k = 0; k < 3; ++k) {
        const Vector uvw = channel->vertices[channel->faces[3 * f + k]];
        face.u[k] = uvw.x;
        face.v[k] = uvw.y;
        Vector frame[3];
        channel->getVertexFrame(f, k, frame, mesh);
        uvDerivatives(frame, m, face.dPdu[k], face.dPdv[k]);
    }
    // Runs while u and v are still in map units; the later scaling by the map's cell count is
    // positive and would not change the sign being tested. mirrored ends up negating the normals
    // that StaticDisplacedTri2d returns.
    face.mirrored = isUVMirrored(face.p, face.u, face.v) ? 1 : 0;
}

template <class Face>
const Face& hitFace(const RayRecord& ray) {
    // hitPrimitive is an untyped pointer, so Face must be exactly the class whose intersect
    // recorded the hit; both face classes record their own this.
    return *static_cast<const Face*>(ray.hitPrimitive);
}

// The hit's face weights and the height field's geometric and shading normals (negated when the
// instance is flipped).
template <class Face>
void finishHeightFieldHit(Face& face, const RayRecord& ray, IntersectionData& record, int flipped) {
    for (int k = 0; k < 3; ++k) record.bary[k] = ray.hitBary[k];
    Vector g, n;
    // Both normals are rebuilt from the cell that intersect packed into the ray, so the ray must
    // still hold that hit unchanged.
    face.getGeomNormal(&g, ray);
    face.getNormal(&n, ray);
    record.geomNormal = flipped ? -g : g;
    record.normal = flipped ? -n : n;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Static

int StaticDisplacedMeshPrimitive2d::generateChildren(DynamicRaycaster* raycaster, int threadIndex) {
    MapChannel* channel = channelOf(mesh, instance->settings.map_channel);
    delete[] children;
    // One slot per mesh face is enough room; childCount packs the usable faces to the front, so
    // slots of skipped faces stay unused at the end.
    children = new StaticDisplacedTri2d[size_t(mesh->getNumFaces())];
    const Matrix& m = instance->sampleTransforms[0].m;
    forEachUsableFace(raycaster, [&](int f, const Vector p[3], const Vector n[3]) {
        if (!channel || !channel->hasFace(f)) return;
        StaticDisplacedTri2d& child = children[childCount++];
        for (int k = 0; k < 3; ++k) {
            child.p[k] = p[k];
            child.n[k] = n[k];
        }
        // Has to come after the positions are copied, which the mirror test reads, and before
        // initBounds, which rescales the UVs and derivatives in place.
        mapFace(child, channel, mesh, f, m);
        child.parent = this;
        child.owner = this;
        // Ids follow the mesh face number and not the slot: with firstID 100 and face 1 skipped,
        // face 2 sits in slot 1 but has id 102, from which faceOfID can find the face again.
        child.primitiveID = firstID + f;
        child.map = map;
        child.initBounds();
        raycaster->addPrimitive(threadIndex, &child, this, firstID + f);
    });
    // Charges the filled slots and not the whole array.
    return childCount * kStaticDisplacedFace2dBytes;
}

int StaticDisplacedMeshPrimitive2d::freeChildren(DynamicRaycaster* raycaster, int threadIndex) {
    return releaseFaces(raycaster, threadIndex, children, childCount);
}

Vector* StaticDisplacedMeshPrimitive2d::getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) {
    return getGeomNormal(out, bundleRay(rays, hits, rayIndex));
}

Vector* StaticDisplacedMeshPrimitive2d::getGeomNormal(Vector* out, const RayHit& ray) {
    *out = hitFace<StaticDisplacedTri2d>(ray).geometricNormal(ray);
    if (instance->flipped) *out = -*out;
    return out;
}

void StaticDisplacedMeshPrimitive2d::setupHit(const RayRecord& ray, IntersectionData& record) {
    // The normal getters are not const members, hence the cast; they do not modify the face.
    auto& face = const_cast<StaticDisplacedTri2d&>(hitFace<StaticDisplacedTri2d>(ray));
    fillCommon(ray, record, &face, face.p);
    record.faceIndex = faceOfID(face.primitiveID);
    finishHeightFieldHit(face, ray, record, instance->flipped);
}

// ---------------------------------------------------------------------------------------------
// Moving

int MovingDisplacedMeshPrimitive2d::generateChildren(DynamicRaycaster* raycaster, int threadIndex) {
    MapChannel* channel = channelOf(mesh, instance->settings.map_channel);
    delete[] children;
    children = new MovingDisplacedTri2d[size_t(mesh->getNumFaces())];
    const Matrix& m = instance->sampleTransforms[sample].m;
    const float t0 = startTime(), t1 = endTime();
    forEachUsableFace(raycaster, [&](int f, const Vector p0[3], const Vector p1[3], const Vector n0[3],
                                     const Vector n1[3]) {
        if (!channel || !channel->hasFace(f)) return;
        MovingDisplacedTri2d& child = children[childCount++];
        StaticDisplacedTri2d& shared = child.shared;
        // The shared record takes sample k's corners for the mirror test; the face's own motion
        // replaces them.
        for (int k = 0; k < 3; ++k) {
            shared.p[k] = p0[k];
            shared.n[k] = n0[k];
        }
        mapFace(shared, channel, mesh, f, m);
        shared.parent = this;
        shared.primitiveID = firstID + f;
        shared.map = map;
        // The height range depends on the UVs and the map alone, not on positions, so one range
        // holds for the whole motion interval.
        shared.initBounds();
        // Turns the two samples' corners into a base and a velocity over t0 to t1.
        child.init(p0, p1, n0, n1, t0, t1);
        child.owner = this;
        raycaster->addPrimitive(threadIndex, &child, this, firstID + f);
    });
    return childCount * kMovingDisplacedFace2dBytes;
}

int MovingDisplacedMeshPrimitive2d::freeChildren(DynamicRaycaster* raycaster, int threadIndex) {
    return releaseFaces(raycaster, threadIndex, children, childCount);
}

Vector* MovingDisplacedMeshPrimitive2d::getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) {
    return getGeomNormal(out, bundleRay(rays, hits, rayIndex));
}

Vector* MovingDisplacedMeshPrimitive2d::getGeomNormal(Vector* out, const RayHit& ray) {
    return flippedGeomNormal<MovingDisplacedTri2d>(out, ray, instance->flipped);
}

void MovingDisplacedMeshPrimitive2d::setupHit(const RayRecord& ray, IntersectionData& record) {
    auto& face = const_cast<MovingDisplacedTri2d&>(hitFace<MovingDisplacedTri2d>(ray));
    // A still copy at the ray's time supplies the corner positions for the hit data, because
    // shared.p holds the positions of one motion sample.
    StaticDisplacedTri2d atTime;
    face.snapshot(ray.time, atTime);
    fillDisplacedHit(ray, record, &face, shadeData.asShadeable(), shadeData.asQuilShadeData(),
                     shadeInstance.asShadeInstance(), instance->registration, atTime.p);
    record.faceIndex = faceOfID(face.shared.primitiveID);
    // Passes the moving face and not atTime: its getters take their own snapshot at ray.time.
    finishHeightFieldHit(face, ray, record, instance->flipped);
}

}  // namespace QUtils
