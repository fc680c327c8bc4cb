#include "geometry/displaced/DisplacedMeshPrimitive.h"

#include "geometry/displaced/DisplacementShaders.h"
#include "geometry/mesh/MapChannel.h"

#include <cstdint>
#include <unordered_map>
#include <vector>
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

void StaticDisplacedMeshPrimitiveBase::splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) {
    lower = upper = box;
    lower.pmax[axis] = value;
    upper.pmin[axis] = value;
}

template <class Make>
void StaticDisplacedMeshPrimitiveBase::forEachUsableFace(DynamicRaycaster* raycaster, Make make) {
    childCount = 0;
    const int faces = mesh->getNumFaces();
    if (firstID == -1) firstID = raycaster->reserveIds(faces);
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

int StaticDisplacedMeshPrimitive::generateChildren(DynamicRaycaster* raycaster, int threadIndex) {
    delete[] children;
    children = new StaticDisplacedTriangle[size_t(mesh->getNumFaces())];
    forEachUsableFace(raycaster, [&](int f, const Vector p[3], const Vector n[3]) {
        const float rates[3] = {1, 1, 1};
        StaticDisplacedTriangle& child = children[childCount++];
        child.init(static_cast<StaticDisplacementFunc*>(instance), p, n, rates, this, firstID + f, f);
        child.owner = this;
        raycaster->addPrimitive(threadIndex, &child, this, firstID + f);
    });
    return childCount * kStaticDisplacedFaceBytes;
}

int StaticDisplacedMeshPrimitive::freeChildren(DynamicRaycaster* raycaster, int threadIndex) {
    for (int i = 0; i < childCount; ++i) raycaster->releasePrimitive(threadIndex, &children[i]);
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

void StaticDisplacedMeshPrimitive::setupHit(const RayRecord& ray, IntersectionData& record) {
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
    const_cast<StaticGridTriangle*>(micro)->getGeomNormal(&g, ray);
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
    Vector columns[3];
    if (!invertFrameColumns(frame, columns)) {
        dPdu = dPdv = Vector();
        return;
    }
    dPdu = m * columns[0];
    dPdv = m * columns[1];
}

}  // namespace

int StaticDisplacedMeshPrimitive2d::generateChildren(DynamicRaycaster* raycaster, int threadIndex) {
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
        raycaster->addPrimitive(threadIndex, &child, this, firstID + f);
    });
    return childCount * kStaticDisplacedFace2dBytes;
}

int StaticDisplacedMeshPrimitive2d::freeChildren(DynamicRaycaster* raycaster, int threadIndex) {
    for (int i = 0; i < childCount; ++i) raycaster->releasePrimitive(threadIndex, &children[i]);
    const int bytes = childCount * kStaticDisplacedFace2dBytes;
    delete[] children;
    children = nullptr;
    childCount = 0;
    return bytes;
}

void StaticDisplacedMeshPrimitive2d::setupHit(const RayRecord& ray, IntersectionData& record) {
    auto* face = static_cast<StaticDisplacedTri2d*>(const_cast<void*>(ray.hitPrimitive));
    fillCommon(ray, record, face);
    record.faceIndex = faceOfID(face->primitiveID);
    for (int k = 0; k < 3; ++k) record.bary[k] = ray.hitBary[k];
    record.p0 = face->p[0];
    record.edge1 = face->p[1] - face->p[0];
    record.edge2 = face->p[2] - face->p[0];
    Vector g, n;
    face->getGeomNormal(&g, ray);
    face->getNormal(&n, ray);
    record.geomNormal = instance->flipped ? -g : g;
    record.normal = instance->flipped ? -n : n;
}

// ---------------------------------------------------------------------------------------------
// Moving 3D path

namespace {

// The rate of every side of every face, one per mesh edge: faces walked from the last to the
// first, sides 0-1, 1-2, 2-0; a side joins the edge of its vertex pair while that edge has fewer
// than two faces, otherwise it starts an edge of its own.
std::vector<float> sideRates(MeshInfo* mesh, const Transform& tm, StaticDisplacementFunc* func) {
    const int faces = mesh->getNumFaces();
    const int* corners = mesh->getFaces();
    const Vector* vertices = mesh->getVertices();
    std::vector<float> rates(size_t(faces) * 3, 1.0f);
    struct Edge {
        float rate;
        int faceCount;
    };
    std::vector<Edge> edges;
    std::unordered_map<uint64_t, int> latest;  // vertex pair -> its newest edge
    for (int f = faces - 1; f >= 0; --f)
        for (int side = 0; side < 3; ++side) {
            const int a = corners[3 * f + side], b = corners[3 * f + (side + 1) % 3];
            const uint64_t key = (uint64_t(uint32_t(std::min(a, b))) << 32) | uint32_t(std::max(a, b));
            auto it = latest.find(key);
            int e;
            if (it != latest.end() && edges[size_t(it->second)].faceCount < 2) {
                e = it->second;
            } else {
                e = int(edges.size());
                const Vector pa = tm.m * vertices[a] + tm.offs, pb = tm.m * vertices[b] + tm.offs;
                edges.push_back({func->getEdgeRate(pa, pb), 0});
                latest[key] = e;
            }
            ++edges[size_t(e)].faceCount;
            rates[size_t(3 * f + side)] = edges[size_t(e)].rate;
        }
    return rates;
}

}  // namespace

MovingDisplacedMeshPrimitive::MovingDisplacedMeshPrimitive(BaseDisplacedMeshInstance* inst, int k)
    : instance(inst), sample(k), mesh(inst->sampleMeshes[k]), next(inst->nextMeshes[k]), shadeData(k, inst),
      shadeInstance(k, inst) {
    const DisplacementSettings& s = inst->settings;
    const float n1 = float(inst->sampleCount - 1);
    box = mesh->getDisplacedMovingBox(s.minDisplacement, s.maxDisplacement, s.keep_continuity, float(k) / n1,
                                      float(k + 1) / n1, inst->sampleTransforms[k], inst->sampleTransforms[k + 1],
                                      inst->sampleNormalMatrices[k], inst->sampleNormalMatrices[k + 1], next);
}

void MovingDisplacedMeshPrimitive::splitBBox(int code, float value, MovingBox& lower, MovingBox& upper) {
    lower = upper = box;
    const int axis = code % 4;
    if (axis > 2) return;
    (code / 4 == 0 ? lower.position : lower.velocity).pmax[axis] = value;
    (code / 4 == 0 ? upper.position : upper.velocity).pmin[axis] = value;
}

int MovingDisplacedMeshPrimitive::generateChildren(DynamicRaycaster* raycaster, int threadIndex) {
    childCount = 0;
    const int faces = mesh->getNumFaces();
    if (firstID == -1) firstID = raycaster->reserveIds(faces);
    const Transform tm0 = instance->sampleTransforms[sample].toTransform();
    const Transform tm1 = instance->sampleTransforms[sample + 1].toTransform();
    const Matrix& nm0 = instance->sampleNormalMatrices[sample];
    const Matrix& nm1 = instance->sampleNormalMatrices[sample + 1];
    const std::vector<float> rates = sideRates(mesh, tm0, static_cast<StaticDisplacementFunc*>(instance));
    delete[] children;
    children = new MovingDisplacedTriangle[size_t(faces)];
    const int smooth = instance->settings.keep_continuity;
    const float n1 = float(instance->sampleCount - 1);
    auto unit = [](Vector v) {
        const float len = v.length();
        return len >= 1e-6f ? v / len : v;
    };
    for (int f = 0; f < faces; ++f) {
        if (!(mesh->getFaceNormal(f).lengthSqr() > 1e-24f)) continue;
        Vector p0[3], p1[3], n0[3], nn1[3];
        for (int k = 0; k < 3; ++k) {
            p0[k] = tm0.m * mesh->getVertices()[mesh->getFaces()[3 * f + k]] + tm0.offs;
            p1[k] = tm1.m * next->getVertices()[next->getFaces()[3 * f + k]] + tm1.offs;
            n0[k] = unit(nm0 * mesh->getCornerNormal(f, k, smooth));
            nn1[k] = unit(nm1 * next->getCornerNormal(f, k, smooth));
        }
        MovingDisplacedTriangle& child = children[childCount++];
        child.init(static_cast<MovingDisplacementFunc*>(instance), &rates[size_t(3 * f)], p0, p1, n0, nn1,
                   float(sample) / n1, float(sample + 1) / n1, threadIndex, this, firstID + f, f);
        child.owner = this;
        raycaster->addPrimitive(threadIndex, &child, this, firstID + f);
    }
    return childCount * kMovingDisplacedFaceBytes;
}

int MovingDisplacedMeshPrimitive::freeChildren(DynamicRaycaster* raycaster, int threadIndex) {
    for (int i = 0; i < childCount; ++i) raycaster->releasePrimitive(threadIndex, &children[i]);
    const int bytes = childCount * kMovingDisplacedFaceBytes;
    delete[] children;
    children = nullptr;
    childCount = 0;
    return bytes;
}

}  // namespace QUtils
