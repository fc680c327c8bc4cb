// The on-demand primitive that stands for a whole displaced mesh in one motion sample: its box
// holds every possible displacement; expanding it creates one displaced face per usable mesh
// face (render IDs reserved once, first ID + face index) and registers them; a hit on any of
// them is shaded as a hit on the undisplaced face, with the displaced normal.
#pragma once

#include "geometry/displaced/BaseDisplacedMeshInstance.h"
#include "geometry/displaced/DisplacedShadeData.h"
#include "geometry/displaced/DisplacedTriangle3d.h"

namespace QUtils {

class StaticDisplacedMeshPrimitive final : public DynamicPrimitive<StaticBox> {
public:
    explicit StaticDisplacedMeshPrimitive(BaseDisplacedMeshInstance* instance);
    ~StaticDisplacedMeshPrimitive();
    StaticDisplacedMeshPrimitive(const StaticDisplacedMeshPrimitive&) = delete;
    StaticDisplacedMeshPrimitive& operator=(const StaticDisplacedMeshPrimitive&) = delete;

    int isExpandable() override { return 1; }
    StaticBox getBox() override { return box; }
    void splitBox(int axis, float value, StaticBox& lower, StaticBox& upper) override;
    int generate(DynamicRaycaster* raycaster, int threadIndex) override;
    int freeGenerated(DynamicRaycaster* raycaster, int threadIndex) override;

    // Hit set-up of a ray that hit a micro-triangle of one of the faces.
    void fillShadeRecord(const RayRecord& ray, IntersectionData& record) override;
    PluginBase* getShadeData() override { return shadeData.asShadeable(); }
    PluginBase* getShadeInstance() override { return shadeInstance.asShadeInstance(); }
    QuilShadeData* getShadeDataPart() override { return shadeData.asQuilShadeData(); }
    // Face index of a render ID.
    int faceOfID(int id) const { return id - firstID; }
    // The displaced normal at a point of the undisplaced face (world, not normalised).
    Vector displacedNormal(int face, const Vector& bary, int threadIndex);

    BaseDisplacedMeshInstance* instance;
    MeshInfo* mesh;
    BaseMeshShadeData<0> shadeData;
    BaseDisplacedMeshShadeInstance<0> shadeInstance;
    StaticBox box;
    StaticDisplacedTriangle* children = nullptr;
    int childCount = 0;
    int firstID = -1;
};

constexpr int kStaticDisplacedFaceBytes = int(sizeof(StaticDisplacedTriangle));

}  // namespace QUtils
