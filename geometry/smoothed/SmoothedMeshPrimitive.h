// The primitive that stands for a whole smoothed mesh in the ray tree: one for a frame without
// motion blur, or one per interval between two motion samples. It holds only its box (the
// mesh's bounds widened by the displacement range) until a ray reaches it; expanding it builds
// the control mesh, the per-edge subdivision counts and one smoothed face per quadrilateral and
// per lone triangle, each a generator of its own. Hits on the faces' triangles come back here
// and are reported as hits on the mesh: the mesh face, the weights on it and its corners.
//
// Expansion and collapse run on one render thread at a time; hit set-up only reads and may run
// on any number of threads at once.
#pragma once

#include <type_traits>

#include "geometry/displaced/BaseDisplacedMeshInstance.h"
#include "geometry/displaced/DisplacedShadeData.h"
#include "geometry/smoothed/SmoothedFace.h"

namespace QUtils {

template <class Box, class Instance, int Moving>
class SmoothedMeshPrimitive : public DynamicPrimitive<Box>, public SurfacePointProvider {
public:
    typedef SmoothedFace<typename std::conditional<Moving != 0, MovingTriangle, StaticTriangle>::type, Box> Face;

    SmoothedMeshPrimitive(Instance* instance, int timeIndex);
    virtual ~SmoothedMeshPrimitive();
    SmoothedMeshPrimitive(const SmoothedMeshPrimitive&) = delete;
    SmoothedMeshPrimitive& operator=(const SmoothedMeshPrimitive&) = delete;

    int isGenerator() override { return 1; }
    int getMemorySize() override { return int(sizeof(*this)); }
    void setupHitBundle(const RayBundle& rays, HitBundle& hits, const uint8_t* rayIndices, unsigned count) override;
    void setupHit(const RayHit& ray, HitInfo& info) override;
    PluginBase* getShadeData() override { return shadeData.asShadeable(); }
    PluginBase* getShadeInstance() override { return shadeInstance.asShadeInstance(); }
    QuilShadeData* getSurfaceShadeData() override { return shadeData.asQuilShadeData(); }
    uintptr_t getInstanceObject() override { return instance->registration; }
    void* getAuxInterface() override { return nullptr; }
    int getPrimitiveType() override { return 0; }
    void getBBox(Box& out) override { out = box; }
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int axisCode, float position, Box& left, Box& right) override;
    int generateChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    int freeChildren(DynamicRaycaster* raycaster, int threadIndex) override;

    // SurfacePointProvider: texture coordinates of a mesh face point, from the smoothed face
    // that covers that control triangle.
    void getSurfacePoint(Vector& uvw, Vector frame[3], int faceIndex, const float* bary, int channel,
                         BitSet* vertexFlags, int reserved) override;

    // The mesh face and its weights of weights w on a face's final triangle.
    void meshPointOf(const Face& face, int triangle, const float w[3], int& meshFace, float bary[3]) const;

    Instance* instance;
    Box box;
    ControlMesh controlMesh;
    // The corner rings of the faces, refined once per vertex for all of them.
    SharedCornerRings sharedRings;
    VertexSmoothBits smoothBits;
    MeshInfo* meshData;
    MeshInfo* nextMeshData;
    BaseSmoothedMeshShadeData<Moving> shadeData;
    BaseDisplacedMeshShadeInstance<Moving> shadeInstance;
    int numMapChannels = 0;
    ControlMesh* mapChannelMeshes = nullptr;
    VertexSmoothBits* channelSmoothBits = nullptr;  // per channel: smooth channel vertices
    Face* faces = nullptr;
    int numFaces = 0;
    int* faceOfTriangle = nullptr;  // per control triangle: its smoothed face, or -1
    int timeIndex;
    int numCreatedFaces = 0;
    int firstFaceId = -1;
    int bytesUsed = 0;
    Vector* endPositions = nullptr;

private:
    int buildTopology();
    int createFaces(DynamicRaycaster* raycaster, int threadIndex, const int* counts,
                    StaticSmoothedDisplacementFunc* displacement);
    void channelBits(int channel, MapChannel* map, MeshInfo* mesh, VertexSmoothBits& out) const;
    void freeTopology();
};

typedef SmoothedMeshPrimitive<StaticBox, BaseDisplacedMeshInstance, 0> StaticSmoothedMeshPrimitive;
typedef SmoothedMeshPrimitive<MovingBox, BaseDisplacedMeshInstance, 1> MovingSmoothedMeshPrimitive;

extern template class SmoothedMeshPrimitive<StaticBox, BaseDisplacedMeshInstance, 0>;
extern template class SmoothedMeshPrimitive<MovingBox, BaseDisplacedMeshInstance, 1>;

}  // namespace QUtils
