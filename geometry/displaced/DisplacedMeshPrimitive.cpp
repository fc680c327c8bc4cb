#include "geometry/displaced/DisplacedMeshPrimitive.h"

#include "geometry/displaced/DisplacementShaders.h"
#include "geometry/mesh/MeshMath.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

StaticDisplacedMeshPrimitive::StaticDisplacedMeshPrimitive(BaseDisplacedMeshInstance* inst)
    : instance(inst), mesh(inst->sampleMeshes[0]), shadeData(0, inst), shadeInstance(0, inst) {
    const DisplacementSettings& s = inst->settings;
    box = mesh->getDisplacedBox(s.minDisplacement, s.maxDisplacement, inst->sampleTransforms[0],
                                inst->sampleNormalMatrices[0], s.keep_continuity);
}

StaticDisplacedMeshPrimitive::~StaticDisplacedMeshPrimitive() { delete[] children; }

void StaticDisplacedMeshPrimitive::splitBox(int axis, float value, StaticBox& lower, StaticBox& upper) {
    lower = upper = box;
    lower.pmax[axis] = value;
    upper.pmin[axis] = value;
}

int StaticDisplacedMeshPrimitive::generate(DynamicRaycaster* raycaster, int threadIndex) {
    childCount = 0;
    const int faces = mesh->getNumFaces();
    if (firstID == -1) firstID = raycaster->reserveIDs(faces);
    delete[] children;
    children = new StaticDisplacedTriangle[size_t(faces)];
    const Transform tm = instance->sampleTransforms[0].toTransform();
    const Matrix& nm = instance->sampleNormalMatrices[0];
    const int smooth = instance->settings.keep_continuity;
    const Vector* vertices = mesh->getVertices();
    const int* corners = mesh->getFaces();
    for (int f = 0; f < faces; ++f) {
        if (!(mesh->getFaceNormal(f).lengthSqr() > 1e-24f)) continue;
        Vector p[3], n[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = tm.m * vertices[corners[3 * f + k]] + tm.offs;
            n[k] = meshmath::normalizedAbove(nm * mesh->getCornerNormal(f, k, smooth), 1e-6f - 1e-12f);
        }
        const float rates[3] = {1, 1, 1};
        StaticDisplacedTriangle& child = children[childCount++];
        child.init(static_cast<StaticDisplacementFunc*>(instance), p, n, rates, this, firstID + f, f);
        child.owner = this;
        raycaster->addChild(threadIndex, &child, this, firstID + f);
    }
    return childCount * kStaticDisplacedFaceBytes;
}

int StaticDisplacedMeshPrimitive::freeGenerated(DynamicRaycaster* raycaster, int threadIndex) {
    for (int i = 0; i < childCount; ++i) raycaster->releaseChild(threadIndex, &children[i]);
    const int bytes = childCount * kStaticDisplacedFaceBytes;
    delete[] children;
    children = nullptr;
    childCount = 0;
    return bytes;
}

Vector StaticDisplacedMeshPrimitive::displacedNormal(int face, const Vector& bary, int threadIndex) {
    const DisplacementSettings& s = instance->settings;
    QuilContext* rc = s.displacement_tex_color || s.displacement_tex_float
                          ? (instance->renderer ? instance->renderer->getShadeContext(threadIndex) : nullptr)
                          : nullptr;
    if (!rc) return instance->sampleNormalMatrices[0] * mesh->getSmoothNormal(face, bary);
    BaseMeshShadeData<0> data(0, instance);
    BaseMeshShadeInstance<0> placement(0, instance);
    DisplacementNormalShader shader(&s, 0, 0, 0.0f);
    mesh->shadePoint(*rc, face, bary, 1, 0x20001, 0.0, instance->sampleTransforms[0], instance->sampleNormalMatrices[0],
                     &shader, data.asQuilShadeData(), 0, nullptr, nullptr);
    rc->releaseContext(rc);
    return shader.result;
}

void StaticDisplacedMeshPrimitive::fillShadeRecord(const RayRecord& ray, IntersectionData& record) {
    auto* micro = static_cast<const StaticGridTriangle*>(ray.hitPrimitive);
    auto* piece = static_cast<StaticDisplacedSubTriangle*>(micro->grid);
    const StaticDisplacedTriangle* face = piece->face;
    const Vector w = piece->grid.faceCoordinates(piece->microIndex(ray), ray.hitBary);
    record.primitive = micro;
    record.shadeData = shadeData.asShadeable();
    record.quilShadeData = shadeData.asQuilShadeData();
    record.shadeInstance = shadeInstance.asShadeInstance();
    record.hitID = ray.hitID;
    record.distance = ray.hitDistance;
    const TracePoint dir(ray.dir);
    record.point = ray.origin + dir * ray.hitDistance;
    record.faceIndex = faceOfID(face->primitiveID);
    record.bary[0] = w.x;
    record.bary[1] = w.y;
    record.bary[2] = w.z;
    record.p0 = face->p[0];
    record.edge1 = face->p[1] - face->p[0];
    record.edge2 = face->p[2] - face->p[0];
    Vector g;
    const_cast<StaticGridTriangle*>(micro)->getNormal(ray, g);
    Vector n = displacedNormal(record.faceIndex, w, ray.threadIndex);
    if (instance->flipped) {
        g = -g;
        n = -n;
    }
    record.geomNormal = g;
    record.normal = n;
}

}  // namespace QUtils
