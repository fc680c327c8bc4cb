// The on-demand primitives that stand for a whole displaced mesh in one motion sample (static)
// or one motion segment (moving): the box holds every possible displacement; expanding creates
// one displaced face per usable mesh face (render IDs reserved once, first ID + face index) and
// registers them; a hit on any of them is shaded as a hit on the undisplaced face, with the
// displaced normal.
//
// Hit set-up (single and bundle) runs on render threads at once: it only reads the primitive
// and its children, shades on the calling thread's context and allocates nothing.
#pragma once

#include <vector>

#include "geometry/displaced/BaseDisplacedMeshInstance.h"
#include "geometry/displaced/DisplacedShadeData.h"
#include "geometry/displaced/DisplacedTri2d.h"
#include "geometry/displaced/DisplacedTriangle3d.h"

namespace QUtils {

// The edges of a mesh as moving displaced faces share them. Faces are walked from the last to
// the first and their sides 0-1, 1-2, 2-0; a side joins the edge of its (unordered) vertex
// pair while that edge has fewer than two faces, otherwise it starts an edge of its own.
struct MeshEdgeTable {
    struct Edge {
        int vertex[2];  // as met first
        int face[2];
        int side[2];
        int opposite[2];  // the faces' corners opposite the edge
        int faceCount;
    };
    std::vector<Edge> edges;
    std::vector<int> sideEdges;  // edge of side s of face f at 3 f + s

    void build(const int* faces, int faceCount);
};

// Fills the hit's leading fields, distance, point and the undisplaced face (corner 0, edges).
void fillDisplacedHit(const RayRecord& ray, IntersectionData& record, const void* child, PluginBase* shadeData,
                      QuilShadeData* quilShadeData, PluginBase* shadeInstance, uintptr_t registration,
                      const Vector corners[3]);

// The ray footprint at a hit from the calling render thread's ray differentials: the smaller
// length of (position differential + t' x direction differential), t' = t x |direction|; 0
// without a context.
float hitFootprint(const RayRecord& ray, QuilContext* rc);

// Takes a primitive's faces out of the ray server and frees them: the bytes they held.
template <class Child>
int releaseFaces(DynamicRaycaster* raycaster, int threadIndex, Child*& children, int& childCount) {
    for (int i = 0; i < childCount; ++i) raycaster->releasePrimitive(threadIndex, &children[i]);
    const int bytes = childCount * int(sizeof(Child));
    delete[] children;
    children = nullptr;
    childCount = 0;
    return bytes;
}

// The geometric normal of the face a ray hit, negated when the instance is flipped.
template <class HitFace>
Vector* flippedGeomNormal(Vector* out, const RayHit& ray, int flipped) {
    const_cast<HitFace*>(static_cast<const HitFace*>(ray.hitPrimitive))->getGeomNormal(out, ray);
    if (flipped) *out = -*out;
    return out;
}

// What the primitives of every kind share: the instance, the mesh of their sample, its shade
// objects (Moving: those of the segment), the box that holds every displacement, and the
// render IDs of the faces.
template <class Box, int Moving>
class DisplacedMeshPrimitiveCommon : public DynamicPrimitive<Box> {
public:
    DisplacedMeshPrimitiveCommon(BaseDisplacedMeshInstance* inst, int sample)
        : instance(inst), mesh(inst->sampleMeshes[sample]), shadeData(sample, inst), shadeInstance(sample, inst) {}
    DisplacedMeshPrimitiveCommon(const DisplacedMeshPrimitiveCommon&) = delete;
    DisplacedMeshPrimitiveCommon& operator=(const DisplacedMeshPrimitiveCommon&) = delete;

    int isGenerator() override { return 1; }
    void getBBox(Box& out) override { out = box; }
    int getSurfaceFlag() override { return 1; }
    PluginBase* getShadeData() override { return shadeData.asShadeable(); }
    PluginBase* getShadeInstance() override { return shadeInstance.asShadeInstance(); }
    QuilShadeData* getSurfaceShadeData() override { return shadeData.asQuilShadeData(); }
    // Bundle hit set-up: the single set-up of every listed lane (0 to 63).
    void setupHitBundle(const RayBundle& rays, HitBundle& hits, const uint8_t* rayIndices, unsigned count) override;
    // Face index of a render ID.
    int faceOfID(int id) const { return id - firstID; }

    BaseDisplacedMeshInstance* instance;
    MeshInfo* mesh;
    BaseMeshShadeData<Moving> shadeData;
    BaseDisplacedMeshShadeInstance<Moving> shadeInstance;
    Box box;
    int childCount = 0;
    int firstID = -1;

protected:
    ~DisplacedMeshPrimitiveCommon() {}
    // One lane of a bundle (3D kinds take the displaced normal whatever the vector mode).
    virtual void fillBundleRecord(const RayRecord& ray, IntersectionData& record) = 0;
};

extern template class DisplacedMeshPrimitiveCommon<StaticBox, 0>;
extern template class DisplacedMeshPrimitiveCommon<MovingBox, 1>;

// The static primitives of both paths: sample 0.
class StaticDisplacedMeshPrimitiveBase : public DisplacedMeshPrimitiveCommon<StaticBox, 0> {
public:
    explicit StaticDisplacedMeshPrimitiveBase(BaseDisplacedMeshInstance* instance);

    void splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) override;

protected:
    ~StaticDisplacedMeshPrimitiveBase() {}
    // Reserves the faces' IDs on the first expansion; calls make(face, world corners, world
    // normals) for every face with area.
    template <class Make>
    void forEachUsableFace(DynamicRaycaster* raycaster, Make make);
    void fillCommon(const RayRecord& ray, IntersectionData& record, const void* hitChild, const Vector corners[3]);
};

class StaticDisplacedMeshPrimitive final : public StaticDisplacedMeshPrimitiveBase {
public:
    explicit StaticDisplacedMeshPrimitive(BaseDisplacedMeshInstance* instance)
        : StaticDisplacedMeshPrimitiveBase(instance) {}
    ~StaticDisplacedMeshPrimitive() { delete[] children; }

    int generateChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    int freeChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    // Normals of the hit micro-triangle, negated when the instance is flipped.
    Vector* getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) override;
    Vector* getGeomNormal(Vector* out, const RayHit& ray) override;
    // Hit set-up of a ray that hit a micro-triangle of one of the faces.
    void setupHit(const RayRecord& ray, IntersectionData& record) override;

    StaticDisplacedTriangle* children = nullptr;

private:
    void fillBundleRecord(const RayRecord& ray, IntersectionData& record) override { fill(ray, record, true); }
    void fill(const RayRecord& ray, IntersectionData& record, bool bundle);
};

// The 2D path: one height-field face per mesh face over the instance's map.
class StaticDisplacedMeshPrimitive2d final : public StaticDisplacedMeshPrimitiveBase {
public:
    StaticDisplacedMeshPrimitive2d(BaseDisplacedMeshInstance* instance, const DisplacementMap2d* map)
        : StaticDisplacedMeshPrimitiveBase(instance), map(map) {}
    ~StaticDisplacedMeshPrimitive2d() { delete[] children; }

    int generateChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    int freeChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    Vector* getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) override;
    Vector* getGeomNormal(Vector* out, const RayHit& ray) override;
    void setupHit(const RayRecord& ray, IntersectionData& record) override;

    const DisplacementMap2d* map;
    StaticDisplacedTri2d* children = nullptr;

private:
    void fillBundleRecord(const RayRecord& ray, IntersectionData& record) override { setupHit(ray, record); }
};

// The moving primitives of both paths: one motion segment (samples k and k + 1, times
// k / (n - 1) and (k + 1) / (n - 1)) and its moving box.
class MovingDisplacedMeshPrimitiveBase : public DisplacedMeshPrimitiveCommon<MovingBox, 1> {
public:
    MovingDisplacedMeshPrimitiveBase(BaseDisplacedMeshInstance* instance, int sample);

    void splitBBox(int code, float value, MovingBox& lower, MovingBox& upper) override;
    float startTime() const;
    float endTime() const;

    int sample;
    MeshInfo* next;

protected:
    ~MovingDisplacedMeshPrimitiveBase() {}
    // Reserves the faces' IDs on the first expansion; calls make(face, world corners and unit
    // normals at samples k and k + 1) for every face with area.
    template <class Make>
    void forEachUsableFace(DynamicRaycaster* raycaster, Make make);
};

// The motion-blurred 3D path: one moving displaced face per mesh face; edge rates are computed
// once per mesh edge so that the faces on both sides of an edge agree.
class MovingDisplacedMeshPrimitive final : public MovingDisplacedMeshPrimitiveBase {
public:
    MovingDisplacedMeshPrimitive(BaseDisplacedMeshInstance* instance, int sample)
        : MovingDisplacedMeshPrimitiveBase(instance, sample) {}
    ~MovingDisplacedMeshPrimitive() { delete[] children; }

    int generateChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    int freeChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    Vector* getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) override;
    Vector* getGeomNormal(Vector* out, const RayHit& ray) override;
    void setupHit(const RayRecord& ray, IntersectionData& record) override;

    MovingDisplacedTriangle* children = nullptr;

private:
    void fillBundleRecord(const RayRecord& ray, IntersectionData& record) override { fill(ray, record, true); }
    void fill(const RayRecord& ray, IntersectionData& record, bool bundle);
};

// The motion-blurred 2D path: one moving height-field face per mesh face; positions and normals
// move over the segment, UVs and derivatives are those of sample k.
class MovingDisplacedMeshPrimitive2d final : public MovingDisplacedMeshPrimitiveBase {
public:
    MovingDisplacedMeshPrimitive2d(BaseDisplacedMeshInstance* instance, int sample, const DisplacementMap2d* map)
        : MovingDisplacedMeshPrimitiveBase(instance, sample), map(map) {}
    ~MovingDisplacedMeshPrimitive2d() { delete[] children; }

    int generateChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    int freeChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    Vector* getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) override;
    Vector* getGeomNormal(Vector* out, const RayHit& ray) override;
    void setupHit(const RayRecord& ray, IntersectionData& record) override;

    const DisplacementMap2d* map;
    MovingDisplacedTri2d* children = nullptr;

private:
    void fillBundleRecord(const RayRecord& ray, IntersectionData& record) override { setupHit(ray, record); }
};

constexpr int kMovingDisplacedFaceBytes = int(sizeof(MovingDisplacedTriangle));
constexpr int kStaticDisplacedFaceBytes = int(sizeof(StaticDisplacedTriangle));
constexpr int kStaticDisplacedFace2dBytes = int(sizeof(StaticDisplacedTri2d));
constexpr int kMovingDisplacedFace2dBytes = int(sizeof(MovingDisplacedTri2d));

}  // namespace QUtils
