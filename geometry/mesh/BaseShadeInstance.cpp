/*
 * Moves points, vectors and normals of a hit between world, object and base space, and derives
 * velocity and the reference point. The base class starts from the world-space hit in the context,
 * while the mesh class overrides the object-space steps to read the hit face directly. The
 * base-space methods call those virtual steps, so they pick up the mesh's values without being
 * overridden. The sample tables of the instance must be compiled before a call, and the moving
 * variant also reads entry sampleIndex + 1.
 */
#include "geometry/mesh/BaseShadeInstance.h"

#include "geometry/mesh/BaseShadeData.h"
#include "geometry/mesh/Blend.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

namespace {

// Converts the transform first and then applies it, whereas objectToWorldPoint computes with
// TracePoint and converts only the result.
Vector pointTo(const TraceTransform& tm, const Vector& p) { return tm.toTransform().transformPoint(p); }

}  // namespace

template <int Moving>
PluginInterface* BaseShadeInstance<Moving>::getInterface(InterfaceID id) {
    if (id == ShadeIDs::DefaultShadeInstance) return static_cast<DefaultQuilShadeInstance*>(this);
    if (id == ShadeIDs::ObjectShadeInstance) return static_cast<ObjectShadeInstance*>(this);
    return QuilShadeInstance::getInterface(id);
}

template <int Moving>
float BaseShadeInstance<Moving>::blendFraction(const QuilContext& rc) const {
    return intervalFraction(instance->sampleCount, sampleIndex, rc.motionTime);
}

template <int Moving>
Vector BaseShadeInstance<Moving>::getObjectPoint(QuilContext& rc) {
    return worldToObjectPoint(rc, rc.shadePoint.toVector());
}

template <int Moving>
Vector BaseShadeInstance<Moving>::worldToObjectVector(QuilContext& rc, const Vector& v) {
    const TraceTransform* inv = instance->sampleInverses;
    if (!Moving) return inv[0].m * v;
    // Blending the inverses is not the inverse of the blend. With scales 1 and 2 at weight 0.5,
    // object to world scales by 1.5 and this by 0.75, so a round trip is exact only at the
    // samples.
    return blend(inv[sampleIndex].m * v, inv[sampleIndex + 1].m * v, blendFraction(rc));
}

template <int Moving>
Vector BaseShadeInstance<Moving>::worldToObjectPoint(QuilContext& rc, const Vector& p) {
    const TraceTransform* inv = instance->sampleInverses;
    if (!Moving) return pointTo(inv[0], p);
    return blend(pointTo(inv[sampleIndex], p), pointTo(inv[sampleIndex + 1], p), blendFraction(rc));
}

template <int Moving>
Vector BaseShadeInstance<Moving>::objectToWorldVector(QuilContext& rc, const Vector& v) {
    const TraceTransform* tm = instance->sampleTransforms;
    if (!Moving) return tm[0].m * v;
    return blend(tm[sampleIndex].m * v, tm[sampleIndex + 1].m * v, blendFraction(rc));
}

template <int Moving>
Vector BaseShadeInstance<Moving>::objectToWorldPoint(QuilContext& rc, const Vector& p) {
    const TraceTransform* tm = instance->sampleTransforms;
    if (!Moving) return tm[0].transformPoint(TracePoint(p)).toVector();
    return blend(tm[sampleIndex].transformPoint(TracePoint(p)).toVector(),
                 tm[sampleIndex + 1].transformPoint(TracePoint(p)).toVector(), blendFraction(rc));
}

template <int Moving>
TracePoint BaseShadeInstance<Moving>::getWorldPoint(QuilContext& rc) {
    return rc.shadePoint;
}

template <int Moving>
Vector BaseShadeInstance<Moving>::objectSmoothNormal(QuilContext& rc) {
    return worldToObjectVector(rc, rc.smoothNormal);
}

template <int Moving>
Vector BaseShadeInstance<Moving>::objectGeomNormal(QuilContext& rc) {
    return worldToObjectVector(rc, rc.geomNormal);
}

template <int Moving>
Vector BaseShadeInstance<Moving>::getBasePoint(QuilContext& rc, int firstSample) {
    // The object point is placed again with a fixed transform, which takes the motion out of the
    // answer. An object point (1, 0, 0) under a base transform that shifts x by 5 gives (6, 0, 0),
    // whatever the ray time.
    const TraceTransform& tm = firstSample ? instance->sampleTransforms[0] : instance->baseTransform;
    return tm.transformPoint(TracePoint(getObjectPoint(rc))).toVector();
}

template <int Moving>
Vector BaseShadeInstance<Moving>::getBaseShadingNormal(QuilContext& rc, int firstSample) {
    const Matrix& m = firstSample ? instance->sampleTransforms[0].m : instance->baseTransform.m;
    // The bumped normal exists only in the context, so this does not go through the virtual normal
    // methods, and no back-side flip is applied.
    return normalize(m * worldToObjectVector(rc, rc.bumpedNormal));
}

template <int Moving>
Vector BaseShadeInstance<Moving>::baseNormal(QuilContext& rc, const Vector& objectNormal, int firstSample) {
    // This choice must match the one in getBasePoint, so that point and normal belong to the same
    // placement.
    const Matrix& nm = firstSample ? instance->sampleNormalMatrices[0] : instance->baseNormalMatrix;
    const Vector n = normalize(nm * objectNormal);
    return rc.backSide ? -n : n;
}

template <int Moving>
Vector BaseShadeInstance<Moving>::getBaseSmoothNormal(QuilContext& rc, int firstSample) {
    return baseNormal(rc, objectSmoothNormal(rc), firstSample);
}

template <int Moving>
Vector BaseShadeInstance<Moving>::getBaseGeomNormal(QuilContext& rc, int firstSample) {
    return baseNormal(rc, objectGeomNormal(rc), firstSample);
}

// ---------------------------------------------------------------------------------------------

template <int Moving>
PluginInterface* BaseShadeInstanceReferenceMesh<Moving>::getInterface(InterfaceID id) {
    // Without a reference mesh the answer is null at once; the base class is not asked for this
    // id.
    if (id == ShadeIDs::ReferencedSurface)
        return meshInstance()->refMesh ? static_cast<ReferencedSurface*>(this) : nullptr;
    return BaseShadeInstance<Moving>::getInterface(id);
}

template <int Moving>
TracePoint BaseShadeInstanceReferenceMesh<Moving>::getReferencePoint(QuilContext& rc) {
    BaseMeshInstance* inst = meshInstance();
    MeshInfo* ref = inst->refMesh;
    // The hit's face index comes from the rendered mesh and may not exist in the reference mesh:
    // with 100 reference faces, index 100 falls back to the world hit point.
    if (!ref || rc.faceIndex < 0 || rc.faceIndex >= ref->getNumFaces()) return rc.shadePoint;
    return inst->refTransform.transformPoint(TracePoint(ref->getSurfacePoint(rc.faceIndex, rc.bary)));
}

// ---------------------------------------------------------------------------------------------

template <int Moving>
Vector BaseMeshShadeInstance<Moving>::getObjectPoint(QuilContext& rc) {
    // The explicit this is needed because the base class depends on the template parameter, and
    // plain names are not looked up there.
    return this->meshInstance()->sampleMeshes[this->sampleIndex]->getSurfacePoint(rc.faceIndex, rc.bary);
}

template <int Moving>
Vector BaseMeshShadeInstance<Moving>::objectSmoothNormal(QuilContext& rc) {
    return this->meshInstance()->sampleMeshes[this->sampleIndex]->getSmoothNormal(rc.faceIndex, rc.bary);
}

template <int Moving>
Vector BaseMeshShadeInstance<Moving>::objectGeomNormal(QuilContext& rc) {
    return this->meshInstance()->sampleMeshes[this->sampleIndex]->getFaceNormal(rc.faceIndex);
}

template <int Moving>
Vector BaseMeshShadeInstance<Moving>::getVelocity(QuilContext& rc) {
    if (!Moving) return Vector();
    BaseMeshInstance* inst = this->meshInstance();
    const int i = this->sampleIndex;
    const TracePoint p0 =
        inst->sampleTransforms[i].transformPoint(TracePoint(inst->sampleMeshes[i]->getSurfacePoint(rc.faceIndex, rc.bary)));
    // The same face and barycentric coordinates are used at both ends, so the mesh in nextMeshes
    // must number its faces like sample i's mesh.
    const TracePoint p1 =
        inst->sampleTransforms[i + 1].transformPoint(TracePoint(inst->nextMeshes[i]->getSurfacePoint(rc.faceIndex, rc.bary)));
    const double interval = rc.frameData ? rc.frameData->blurEnd - rc.frameData->blurStart : 0.0;
    // Rescales the movement between the samples to the whole blur interval: samples 0.5 apart in a
    // blur of length 1 give scale 2, so a shift of 3 becomes 6. Without frame data the interval is
    // 0 and so is the velocity. The two sample times must differ, as their gap is the divisor.
    const double scale = interval / (inst->sampleTimes[i + 1] - inst->sampleTimes[i]);
    return ((p1 - p0) * scale).toVector();
}

// The header declares these extern, so other files link to the code generated here; a further
// variant needs a line in both places.
template class BaseShadeInstance<0>;
template class BaseShadeInstance<1>;
template class BaseShadeInstanceReferenceMesh<0>;
template class BaseShadeInstanceReferenceMesh<1>;
template class BaseMeshShadeInstance<0>;
template class BaseMeshShadeInstance<1>;

}  // namespace QUtils
