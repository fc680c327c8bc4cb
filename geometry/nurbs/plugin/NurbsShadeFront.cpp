/*
 * Turns a hit on a triangle into surface answers: parameters, point, normals and texture-space
 * basis. fillHit comes first: it blends the corner parameters, evaluates the exact normal and
 * derivatives with the thread's evaluator, and stores the gradient in that thread's cache under
 * the shading slot and stamp. getUVWBasis later asks for the same slot and stamp instead of
 * evaluating again, while getUVW needs only the face index and weights. The other queries pass on
 * what the keyframe's instance and plug-in hold.
 */
#include "geometry/nurbs/plugin/NurbsShadeFront.h"

#include "geometry/nurbs/plugin/GeomStaticNURBS.h"
#include "geometry/nurbs/plugin/StaticNurbsInstance.h"
#include "geometry/nurbs/plugin/StaticNurbsInstanceKeyframe.h"

using namespace QUtils;

// Corner values u = 0, 1, 1 with weights 0.5, 0.25, 0.25 give u = 0.5. The outputs are zeroed
// before the face check, so the callers here can ignore the result and still read defined values.
bool NurbsCornerParams::pointAt(int face, const float bary[3], double& u, double& v) const {
    u = v = 0.0;
    if (face < 0 || face >= count()) return false;
    for (int k = 0; k < 3; ++k) {
        u += double(bary[k]) * lists[k][face].u;
        v += double(bary[k]) * lists[k][face].v;
    }
    return true;
}

// Each row is the cross product of the other two frame vectors over the determinant. With dPdu =
// (2, 0, 0), dPdv = (0, 4, 0) and n = (0, 0, 1) the determinant is 8 and the rows are (0.5, 0, 0),
// (0, 0.25, 0) and (0, 0, 1): a step of 2 along x raises u by 1, before scaling.
void nurbsUvwGradient(const Vector& dPdu, const Vector& dPdv, const Vector& n, float uScale, float vScale,
                      Vector out[3]) {
    const Vector uv = cross(dPdu, dPdv);
    const float det = dot(uv, n);
    if (det == 0.0f) {
        for (int a = 0; a < 3; ++a) out[a] = Vector();
        return;
    }
    const Vector r0 = cross(dPdv, n) * (1.0f / det);
    const Vector r1 = cross(n, dPdu) * (1.0f / det);
    const Vector r2 = uv * (1.0f / det);
    // The rows are stored transposed: out[a] holds the change of u, v and n per unit along world
    // axis a, which getUVWBasis copies straight into the matrix.
    for (int a = 0; a < 3; ++a) out[a] = Vector(r0[a] * uScale, r1[a] * vScale, r2[a]);
}

PluginInterface* NurbsShadeFront::getInterface(InterfaceID id) {
    // Each ID is answered with its own base subobject, because the class has several bases whose
    // addresses can differ.
    if (id == ShadeIDs::DefaultShadeData) return static_cast<DefaultQuilShadeData*>(this);
    if (id == ShadeIDs::MappedSurface) return static_cast<MappedSurface*>(this);
    if (id == ShadeIDs::BSDF) return keyframe->instance->bsdf;
    return nullptr;
}

int NurbsShadeFront::shade(QuilContext& rc) {
    NodeMaterial* material = keyframe->instance->material;
    return material ? material->shade(rc) : 0;
}

Vector NurbsShadeFront::getUVW(const QuilContext& rc, int) {
    const float bary[3] = {rc.bary.x, rc.bary.y, rc.bary.z};
    double u, v;
    corners.pointAt(rc.faceIndex, bary, u, v);
    // With an origin of 2 and a scale of 0.25, u = 4 becomes 0.5.
    return Vector(float((u - keyframe->uOrigin) * keyframe->uScale), float((v - keyframe->vOrigin) * keyframe->vScale),
                  0.0f);
}

void NurbsShadeFront::getUVWBasis(const QuilContext& rc, Transform& basis) {
    basis.offs = getUVW(rc, 0);
    // The stamp is part of the question because fillHit reuses a slot for the next hit that
    // arrives under the same index.
    const ShadingCacheRecord* record =
        keyframe->instance->threadCaches.lookup(rc.threadIndex, rc.shadeIndex, rc.shadeStamp);
    if (!record) return;
    for (int a = 0; a < 3; ++a) basis.m.f[a] = record->uvwGradient[a];
}

Transform NurbsShadeFront::getUVWTransform(const QuilContext& rc, int) {
    Transform basis(0);
    getUVWBasis(rc, basis);
    return basis;
}

int NurbsShadeFront::getNodeValue(int) { return keyframe->instance->nodeId; }

int NurbsShadeFront::getMaterialValue(int arg) {
    NodeMaterial* material = keyframe->instance->material;
    return material ? material->query(arg) : 0;
}

int NurbsShadeFront::getPrimaryVisibility(int) {
    // Both the surface's parameter and the node's own flag must be non-zero.
    return keyframe->plugin->primaryVisibility != 0 && keyframe->instance->primaryVisible != 0 ? 1 : 0;
}

int NurbsShadeFront::getSecondNodeValue(int) { return keyframe->instance->secondNodeId; }

const char* NurbsShadeFront::getUserAttribute(const char* name) {
    if (!name) return nullptr;
    UserAttributeTable::Entry* entry = keyframe->instance->userAttributes.findEntry(name);
    if (!entry) return nullptr;
    entry->value.makeUnique();
    return entry->value.ptr();
}

void NurbsShadeFront::fillLeading(const RayHit& ray, HitInfo& info, uintptr_t registration) {
    info.primitive = ray.hitPrimitive;
    info.shadeData = shadeablePart();
    info.shadeInstance = nullptr;
    info.quilShadeData = shadeDataPart();
    info.registration = registration;
    info.reserved = 0;
    info.hitID = ray.hitID;
}

void NurbsShadeFront::fillHit(const RayHit& ray, HitInfo& info, int face, const Vector tri[3]) {
    const StaticNurbsInstanceKeyframe& kf = *keyframe;
    info.faceIndex = face;
    double u, v;
    corners.pointAt(face, ray.hitBary, u, v);
    info.distance = ray.hitDistance;
    info.point = ray.origin + TracePoint(ray.dir) * ray.hitDistance;
    for (int k = 0; k < 3; ++k) info.bary[k] = ray.hitBary[k];

    const Vector edge1 = tri[1] - tri[0], edge2 = tri[2] - tri[0];
    // Left unnormalised: its length is twice the triangle's area. normalSign is applied to this
    // and to the evaluated normal alike, so flipping does not set them against each other.
    info.geomNormal = cross(edge1, edge2) * kf.normalSign;
    info.normal = info.geomNormal;
    info.p0 = tri[0];
    info.edge1 = edge1;
    info.edge2 = edge2;

    // A thread without an evaluator of its own keeps the triangle's normal and caches nothing.
    SurfaceEvaluator* evaluator = kf.threadEvaluator0(ray.threadIndex);
    if (!evaluator) return;
    Vector n, dPdu, dPdv;
    evaluator->evalNormalAndDerivatives(u, v, n, dPdu, dPdv);
    // A zero result leaves the triangle's normal in place.
    if (n.lengthSqr() != 0.0f) info.normal = n * kf.normalSign;
    if (ShadingCacheRecord* record = kf.instance->threadCaches.slot(ray.threadIndex, ray.shadeIndex)) {
        // Takes n without normalSign, so flipping the normals leaves the texture basis unchanged.
        nurbsUvwGradient(dPdu, dPdv, n, kf.uScale, kf.vScale, record->uvwGradient);
        record->stamp = ray.shadeStamp;
    }
}
