#include "geometry/displaced/DisplacedMeshPrimitive.h"

#include "geometry/displaced/DisplacementShaders.h"
#include "geometry/mesh/MapChannel.h"
#include "geometry/mesh/MeshMath.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

StaticDisplacedMeshPrimitiveBase::StaticDisplacedMeshPrimitiveBase(BaseDisplacedMeshInstance* inst)
    : instance(inst), mesh(inst->sampleMeshes[0]), shadeData(0, inst), shadeInstance(0, inst) {
    const DisplacementSettings& s = inst->settings;
    box = mesh->getDisplacedBox(s.minDisplacement, s.maxDisplacement, inst->sampleTransforms[0],
                                inst->sampleNormalMatrices[0], s.keep_continuity);
}

void StaticDisplacedMeshPrimitiveBase::splitBox(int axis, float value, StaticBox& lower, StaticBox& upper) {
    lower = upper = box;
    lower.pmax[axis] = value;
    upper.pmin[axis] = value;
}

template <class Make>
void StaticDisplacedMeshPrimitiveBase::forEachUsableFace(DynamicRaycaster* raycaster, Make make) {
    childCount = 0;
    const int faces = mesh->getNumFaces();
    if (firstID == -1) firstID = raycaster->reserveIDs(faces);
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
            n[k] = nm * mesh->getCornerNormal(f, k, smooth);
            const float len = n[k].length();
            if (len >= 1e-6f) n[k] = n[k] / len;
        }
        make(f, p, n);
    }
}

void StaticDisplacedMeshPrimitiveBase::fillCommon(const RayRecord& ray, IntersectionData& record,
                                                  const void* hitChild) {
    record.primitive = hitChild;
    record.shadeData = shadeData.asShadeable();
    record.quilShadeData = shadeData.asQuilShadeData();
    record.shadeInstance = shadeInstance.asShadeInstance();
    record.hitID = ray.hitID;
    record.distance = ray.hitDistance;
    const TracePoint dir(ray.dir);
    record.point = ray.origin + dir * ray.hitDistance;
}

int StaticDisplacedMeshPrimitive::generate(DynamicRaycaster* raycaster, int threadIndex) {
    delete[] children;
    children = new StaticDisplacedTriangle[size_t(mesh->getNumFaces())];
    forEachUsableFace(raycaster, [&](int f, const Vector p[3], const Vector n[3]) {
        const float rates[3] = {1, 1, 1};
        StaticDisplacedTriangle& child = children[childCount++];
        child.init(static_cast<StaticDisplacementFunc*>(instance), p, n, rates, this, firstID + f, f);
        child.owner = this;
        raycaster->addChild(threadIndex, &child, this, firstID + f);
    });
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
    fillCommon(ray, record, micro);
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

// ---------------------------------------------------------------------------------------------
// 2D path

namespace {

// dP/du and dP/dv at a corner: the first two columns of the inverted UVW frame (products in
// double precision), through the sample's matrix.
void uvDerivatives(const Vector frame[3], const Matrix& m, Vector& dPdu, Vector& dPdv) {
    const double a[3][3] = {{frame[0].x, frame[0].y, frame[0].z}, {frame[1].x, frame[1].y, frame[1].z},
                            {frame[2].x, frame[2].y, frame[2].z}};
    auto crossRow = [](const double* x, const double* y, double* r) {
        r[0] = x[1] * y[2] - x[2] * y[1];
        r[1] = x[2] * y[0] - x[0] * y[2];
        r[2] = x[0] * y[1] - x[1] * y[0];
    };
    double rows[3][3];
    crossRow(a[1], a[2], rows[0]);
    crossRow(a[2], a[0], rows[1]);
    crossRow(a[0], a[1], rows[2]);
    const double det = a[0][0] * rows[0][0] + a[0][1] * rows[0][1] + a[0][2] * rows[0][2];
    if (det == 0.0) {
        dPdu = dPdv = Vector();
        return;
    }
    const Vector c0(float(rows[0][0] / det), float(rows[1][0] / det), float(rows[2][0] / det));
    const Vector c1(float(rows[0][1] / det), float(rows[1][1] / det), float(rows[2][1] / det));
    dPdu = m * c0;
    dPdv = m * c1;
}

}  // namespace

int StaticDisplacedMeshPrimitive2d::generate(DynamicRaycaster* raycaster, int threadIndex) {
    MapChannel* channel = mesh->getMapChannel(mesh->findMapChannel(instance->settings.map_channel));
    delete[] children;
    children = new StaticDisplacedTri2d[size_t(mesh->getNumFaces())];
    const Matrix& m = instance->sampleTransforms[0].m;
    forEachUsableFace(raycaster, [&](int f, const Vector p[3], const Vector n[3]) {
        if (!channel || !channel->hasFace(f)) return;
        StaticDisplacedTri2d& child = children[childCount++];
        for (int k = 0; k < 3; ++k) {
            child.p[k] = p[k];
            child.n[k] = n[k];
            const Vector uvw = channel->vertices[channel->faces[3 * f + k]];
            child.u[k] = uvw.x;
            child.v[k] = uvw.y;
            Vector frame[3];
            channel->getVertexFrame(f, k, frame, mesh);
            uvDerivatives(frame, m, child.dPdu[k], child.dPdv[k]);
        }
        child.mirrored = isUVMirrored(child.p, child.u, child.v) ? 1 : 0;
        child.parent = this;
        child.owner = this;
        child.primitiveID = firstID + f;
        child.map = map;
        child.initBounds();
        raycaster->addChild(threadIndex, &child, this, firstID + f);
    });
    return childCount * kStaticDisplacedFace2dBytes;
}

int StaticDisplacedMeshPrimitive2d::freeGenerated(DynamicRaycaster* raycaster, int threadIndex) {
    for (int i = 0; i < childCount; ++i) raycaster->releaseChild(threadIndex, &children[i]);
    const int bytes = childCount * kStaticDisplacedFace2dBytes;
    delete[] children;
    children = nullptr;
    childCount = 0;
    return bytes;
}

void StaticDisplacedMeshPrimitive2d::fillShadeRecord(const RayRecord& ray, IntersectionData& record) {
    auto* face = static_cast<StaticDisplacedTri2d*>(const_cast<void*>(ray.hitPrimitive));
    fillCommon(ray, record, face);
    record.faceIndex = faceOfID(face->primitiveID);
    for (int k = 0; k < 3; ++k) record.bary[k] = ray.hitBary[k];
    record.p0 = face->p[0];
    record.edge1 = face->p[1] - face->p[0];
    record.edge2 = face->p[2] - face->p[0];
    Vector g, n;
    face->getNormal(ray, g);
    face->rayNormal(ray, &n);
    record.geomNormal = instance->flipped ? -g : g;
    record.normal = instance->flipped ? -n : n;
}

}  // namespace QUtils
