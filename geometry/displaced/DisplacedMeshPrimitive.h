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

    int isExpandable() override { return 1; }
    StaticBox getBox() override { return box; }
    void splitBox(int axis, float value, StaticBox& lower, StaticBox& upper) override;
    PluginBase* getShadeData() override { return shadeData.asShadeable(); }
    PluginBase* getShadeInstance() override { return shadeInstance.asShadeInstance(); }
    QuilShadeData* getShadeDataPart() override { return shadeData.asQuilShadeData(); }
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

    int generate(DynamicRaycaster* raycaster, int threadIndex) override;
    int freeGenerated(DynamicRaycaster* raycaster, int threadIndex) override;
    // Hit set-up of a ray that hit a micro-triangle of one of the faces.
    void fillShadeRecord(const RayRecord& ray, IntersectionData& record) override;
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

    int generate(DynamicRaycaster* raycaster, int threadIndex) override;
    int freeGenerated(DynamicRaycaster* raycaster, int threadIndex) override;
    void fillShadeRecord(const RayRecord& ray, IntersectionData& record) override;

    const DisplacementMap2d* map;
    StaticDisplacedTri2d* children = nullptr;
};

constexpr int kStaticDisplacedFaceBytes = int(sizeof(StaticDisplacedTriangle));
constexpr int kStaticDisplacedFace2dBytes = int(sizeof(StaticDisplacedTri2d));

}  // namespace QUtils
