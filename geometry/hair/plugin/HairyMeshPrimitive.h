// All the fur of one node over one motion sample (static) or one interval between two samples
// (moving). A generator of the raycaster: expanding it makes one fur face per mesh face that
// grows hair. It is also the hair generator of those faces (every hair rebuilt from its seeds:
// root placement, texture look-ups at the root, direction, gravity, bend, length, thickness,
// taper, knots and cross-section axes), keeps the cross-section table and the knot-data store,
// and fills the hit data of its hairs as hits on the root's mesh face.
#pragma once

#include "geometry/hair/FurFaces.h"
#include "geometry/hair/StrandDataPool.h"
#include "geometry/hair/plugin/GeomHair.h"
#include "geometry/mesh/MeshInfo.h"
#include "platform/hair/HairGenerator.h"
#include "qutils/TextureInterfaces.h"

class GeomHairInstance;
class GeomHairPlugin;
template <int Moving>
class QuilFurShadeData;
template <int Moving>
class QuilFurShadeInstance;

template <int Moving>
struct FurTypes;
template <>
struct FurTypes<0> {
    typedef QUtils::StaticBox Box;
    typedef QUtils::StaticFurFace Face;
    typedef QUtils::StaticHairStrand Strand;
    typedef QUtils::StaticHairSegmentLine Segment;
};
template <>
struct FurTypes<1> {
    typedef QUtils::MovingBox Box;
    typedef QUtils::MovingFurFace Face;
    typedef QUtils::MovingHairStrand Strand;
    typedef QUtils::MovingHairSegmentLine Segment;
};

// The most hairs one face grows: larger counts (a huge perFace or perArea) are cut to it.
constexpr int kMaxHairsPerFace = 1 << 16;

template <int Moving>
class HairyMeshPrimitive final : public QUtils::ForwardsNormalsToSegment<QUtils::DynamicPrimitive<typename FurTypes<Moving>::Box>,
                                                                          typename FurTypes<Moving>::Segment>,
                                 public QUtils::HairGenerator,
                                 public QUtils::HairMapper,
                                 public QUtils::FurStrandStore {
public:
    typedef typename FurTypes<Moving>::Box Box;
    typedef typename FurTypes<Moving>::Face Face;
    typedef typename FurTypes<Moving>::Strand Strand;
    typedef typename FurTypes<Moving>::Segment Segment;

    HairyMeshPrimitive(GeomHairInstance* instance, int sampleIndex);
    ~HairyMeshPrimitive();
    HairyMeshPrimitive(const HairyMeshPrimitive&) = delete;
    HairyMeshPrimitive& operator=(const HairyMeshPrimitive&) = delete;

    // Primitive interface.
    int isGenerator() override { return 1; }
    int getMemorySize() override { return int(sizeof(*this)); }
    void setupHitBundle(const QUtils::RayBundle& rays, QUtils::HitBundle& hits, const uint8_t* rayIndices,
                        unsigned count) override;
    void setupHit(const QUtils::RayRecord& ray, QUtils::IntersectionData& record) override;
    PluginBase* getShadeData() override;
    PluginBase* getShadeInstance() override;
    QUtils::QuilShadeData* getSurfaceShadeData() override;
    uintptr_t getInstanceObject() override { return 0; }
    void* getAuxInterface() override { return nullptr; }
    void getBBox(Box& out) override { out = bounds; }
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int code, float value, Box& lower, Box& upper) override;
    int generateChildren(QUtils::DynamicRaycaster* raycaster, int threadIndex) override;
    int freeChildren(QUtils::DynamicRaycaster* raycaster, int threadIndex) override;

    // Knot-data store of the fur faces.
    void* allocStrandData() override { return strandData.alloc(); }
    void freeStrandData(void* block) override { strandData.free(block); }

    // Hair generator.
    int getNumSides() override;
    int getDefaultNumKnots() override;
    void getSideTables(float*& cosines, float*& sines) override;
    int useFlatNormals() override;
    float getThicknessBase() override;
    QUtils::Vector getGravity() override;
    float getLengthBase() override;
    float getBend() override;
    float getTaper() override;
    float getLengthVar() override;
    float getDirVar() override;
    float getThicknessVar() override;
    float getGravityVar() override;
    int generateHair(int faceId, int hair, const QUtils::Vector corners[3], const QUtils::Vector normals[3],
                     QUtils::Vector* positions, QUtils::Vector* axesS, QUtils::Vector* axesU) override;
    void getRootCoords(QUtils::Vector& bary, int faceId, int hair) override;

    // Texture look-ups at the root.
    float mapLength(int face, const QUtils::Vector& bary, const QUtils::Vector& root,
                    const QUtils::Vector& normal) override;
    void mapBendDirection(QUtils::Vector& out, int face, const QUtils::Vector& bary, const QUtils::Vector& root,
                          const QUtils::Vector& normal) override;
    void mapInitialDirection(QUtils::Vector& out, int face, const QUtils::Vector& bary, const QUtils::Vector& root,
                             const QUtils::Vector& normal) override;
    float mapBend(int face, const QUtils::Vector& bary, const QUtils::Vector& root,
                  const QUtils::Vector& normal) override;
    float mapGravity(int face, const QUtils::Vector& bary, const QUtils::Vector& root,
                     const QUtils::Vector& normal) override;
    float mapDensity(int face, const QUtils::Vector& bary, const QUtils::Vector& root,
                     const QUtils::Vector& normal) override;
    float mapThickness(int face, const QUtils::Vector& bary, const QUtils::Vector& root,
                       const QUtils::Vector& normal) override;

    // Faces that grow hair: f for every face (no face list) or for every valid entry of the
    // face list, with its list position.
    template <class Visit>
    void forEachHairyFace(Visit visit) const;
    // Corners, corner normals and hair count of face f at list position i; false when the
    // face's indices do not lie within the mesh.
    bool setUpFace(int f, int position, Face& face);
    // The hair count of a face from its corners.
    int hairCountOf(int position, const QUtils::Vector corners[3]) const;

    GeomHairInstance* instance;
    GeomHairPlugin* plugin;
    MeshInfo* meshInfo;
    int sampleIndex;
    float t0 = 0.0f, t1 = 0.0f;
    QUtils::Vector* vertices = nullptr;
    QUtils::Vector* normals = nullptr;
    int* faces = nullptr;
    int* faceNormals = nullptr;
    QuilFurShadeData<Moving>* shadeData = nullptr;
    QuilFurShadeInstance<Moving>* shadeInstance = nullptr;
    Box bounds;
    Face* furFaces = nullptr;
    QUtils::StrandDataPool strandData;
    int sideCount = 0;
    float* cosines = nullptr;
    float* sines = nullptr;
    int furFaceCount = 0;
    int furFaceSlots = 0;
    int firstFaceId = -1;

private:
    void computeBounds();
    void fillRecord(const QUtils::RayRecord& ray, QUtils::IntersectionData& record, bool singlePrecisionPoint);
    QUtils::QuilContext* describeRoot(int face, const QUtils::Vector& bary, const QUtils::Vector& root,
                                      const QUtils::Vector& normal);
    float mapFloat(QUtils::TextureFloatInterface* tex, int face, const QUtils::Vector& bary,
                   const QUtils::Vector& root, const QUtils::Vector& normal);
    void mapDirection(QUtils::TextureInterface* tex, QUtils::Vector& out, int face, const QUtils::Vector& bary,
                      const QUtils::Vector& root, const QUtils::Vector& normal);
    void rootFrame(int face, const QUtils::Vector& normal, QUtils::Vector& tu, QUtils::Vector& tv) const;
    bool cornersOf(int f, int sample, MeshInfo* mesh, QUtils::Vector corners[3], QUtils::Vector normals[3]) const;
};

template <int Moving>
template <class Visit>
void HairyMeshPrimitive<Moving>::forEachHairyFace(Visit visit) const {
    const int F = meshInfo->getNumFaces();
    const QUtils::RefArray<int>& list = plugin->faceList;
    if (list.count == 0) {
        for (int f = 0; f < F; ++f) visit(f, f);
        return;
    }
    for (int i = 0; i < list.count; ++i)
        if (list[i] >= 0 && list[i] < F) visit(list[i], i);
}

extern template class HairyMeshPrimitive<0>;
extern template class HairyMeshPrimitive<1>;
