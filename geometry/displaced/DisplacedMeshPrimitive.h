// The on-demand primitive that stands for a whole displaced mesh in one motion sample: its box
// holds every possible displacement; expanding it creates one displaced face per usable mesh
// face (render IDs reserved once, first ID + face index) and registers them; a hit on any of
// them is shaded as a hit on the undisplaced face, with the displaced normal.
#pragma once

#include "geometry/displaced/BaseDisplacedMeshInstance.h"
#include "geometry/displaced/DisplacedShadeData.h"
#include "geometry/displaced/DisplacedTri2d.h"
#include "geometry/displaced/DisplacedTriangle3d.h"

namespace QUtils {

// What the static primitives of both paths share: the instance's sample 0, its shade objects,
// the box that holds every displacement, and the render IDs of the faces.
class StaticDisplacedMeshPrimitiveBase : public DynamicPrimitive<StaticBox> {
public:
    explicit StaticDisplacedMeshPrimitiveBase(BaseDisplacedMeshInstance* instance);
    StaticDisplacedMeshPrimitiveBase(const StaticDisplacedMeshPrimitiveBase&) = delete;
    StaticDisplacedMeshPrimitiveBase& operator=(const StaticDisplacedMeshPrimitiveBase&) = delete;

    int isGenerator() override { return 1; }
    void getBBox(StaticBox& out) override { out = box; }
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) override;
    PluginBase* getShadeData() override { return shadeData.asShadeable(); }
    PluginBase* getShadeInstance() override { return shadeInstance.asShadeInstance(); }
    QuilShadeData* getSurfaceShadeData() override { return shadeData.asQuilShadeData(); }
    // Face index of a render ID.
    int faceOfID(int id) const { return id - firstID; }

    BaseDisplacedMeshInstance* instance;
    MeshInfo* mesh;
    BaseMeshShadeData<0> shadeData;
    BaseDisplacedMeshShadeInstance<0> shadeInstance;
    StaticBox box;
    int childCount = 0;
    int firstID = -1;

protected:
    ~StaticDisplacedMeshPrimitiveBase() {}
    // Reserves the faces' IDs on the first expansion; calls make(face, world corners, world
    // normals) for every face with area.
    template <class Make>
    void forEachUsableFace(DynamicRaycaster* raycaster, Make make);
    void fillCommon(const RayRecord& ray, IntersectionData& record, const void* hitChild);
};

class StaticDisplacedMeshPrimitive final : public StaticDisplacedMeshPrimitiveBase {
public:
    explicit StaticDisplacedMeshPrimitive(BaseDisplacedMeshInstance* instance)
        : StaticDisplacedMeshPrimitiveBase(instance) {}
    ~StaticDisplacedMeshPrimitive() { delete[] children; }

    int generateChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    int freeChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    // Hit set-up of a ray that hit a micro-triangle of one of the faces.
    void setupHit(const RayRecord& ray, IntersectionData& record) override;
    // The displaced normal at a point of the undisplaced face (world, not normalised).
    Vector displacedNormal(int face, const Vector& bary, int threadIndex);

    StaticDisplacedTriangle* children = nullptr;
};

// The 2D path: one height-field face per mesh face over the instance's map.
class StaticDisplacedMeshPrimitive2d final : public StaticDisplacedMeshPrimitiveBase {
public:
    StaticDisplacedMeshPrimitive2d(BaseDisplacedMeshInstance* instance, const DisplacementMap2d* map)
        : StaticDisplacedMeshPrimitiveBase(instance), map(map) {}
    ~StaticDisplacedMeshPrimitive2d() { delete[] children; }

    int generateChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    int freeChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    void setupHit(const RayRecord& ray, IntersectionData& record) override;

    const DisplacementMap2d* map;
    StaticDisplacedTri2d* children = nullptr;
};

// The motion-blurred 3D path: one primitive per motion segment (samples k and k + 1), one
// moving displaced face per mesh face; edge rates are computed once per mesh edge so that the
// faces on both sides of an edge agree.
class MovingDisplacedMeshPrimitive final : public DynamicPrimitive<MovingBox> {
public:
    MovingDisplacedMeshPrimitive(BaseDisplacedMeshInstance* instance, int sample);
    ~MovingDisplacedMeshPrimitive() { delete[] children; }
    MovingDisplacedMeshPrimitive(const MovingDisplacedMeshPrimitive&) = delete;
    MovingDisplacedMeshPrimitive& operator=(const MovingDisplacedMeshPrimitive&) = delete;

    int isGenerator() override { return 1; }
    void getBBox(MovingBox& out) override { out = box; }
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int code, float value, MovingBox& lower, MovingBox& upper) override;
    int generateChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    int freeChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    PluginBase* getShadeData() override { return shadeData.asShadeable(); }
    PluginBase* getShadeInstance() override { return shadeInstance.asShadeInstance(); }
    QuilShadeData* getSurfaceShadeData() override { return shadeData.asQuilShadeData(); }
    int faceOfID(int id) const { return id - firstID; }

    BaseDisplacedMeshInstance* instance;
    int sample;
    MeshInfo* mesh;
    MeshInfo* next;
    BaseMeshShadeData<1> shadeData;
    BaseDisplacedMeshShadeInstance<1> shadeInstance;
    MovingBox box;
    MovingDisplacedTriangle* children = nullptr;
    int childCount = 0;
    int firstID = -1;
};

constexpr int kMovingDisplacedFaceBytes = int(sizeof(MovingDisplacedTriangle));
constexpr int kStaticDisplacedFaceBytes = int(sizeof(StaticDisplacedTriangle));
constexpr int kStaticDisplacedFace2dBytes = int(sizeof(StaticDisplacedTri2d));

}  // namespace QUtils
