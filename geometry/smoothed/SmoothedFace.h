// One face of a smoothed mesh: a control triangle whose edges are all visible, or the
// quadrilateral of two triangles across an invisible edge. The face is a generator: the ray tree
// holds only its box until a ray reaches it; expanding it builds a temporary subdivision patch
// of the face's neighbourhood, refines it to the face's level (optionally displacing the limit
// points along the limit normal) and inserts the finest grid as pooled triangles. It keeps the
// per-vertex tangents (and, when displaced, the undisplaced points) that the smooth shading
// normal needs, and computes texture coordinates per map channel on the first query.
//
// Faces live in one array of their whole-mesh primitive. Expansion and collapse of one face
// never run at once (the ray tree's promise); shading queries only read, except the first
// texture query of a channel, which builds that channel once under a per-face lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "geometry/displaced/DisplacementFuncs.h"
#include "geometry/displaced/SurfacePointProvider.h"
#include "geometry/smoothed/ControlMesh.h"
#include "geometry/smoothed/Triangles.h"
#include "geometry/smoothed/SurfaceQueries.h"
#include "geometry/smoothed/patch/ScratchPatch.h"
#include "geometry/smoothed/patch/SubdivPatchInterface.h"

namespace QUtils {

template <class Box>
class SmoothedFaceInterface : public DynamicPrimitive<Box>, public SurfacePointProvider {
public:
    virtual ~SmoothedFaceInterface() {}
    // Texture coordinates of map channel `channel` at a point given as a control triangle of
    // the mesh and weights in it; dUVWdP (nine floats, may be null) receives the derivatives.
    virtual Vector* getUVW(Vector* out, int controlTriangle, const float bary[3], int channel,
                           const VertexSmoothBits* channelSmoothBits, int unused, float* dUVWdP) = 0;
};

// What init takes (one record instead of fourteen arguments).
struct SmoothedFaceSetup {
    int isQuad = 0;
    const int* edgeCounts = nullptr;  // 3 or 4: the face's edges in patch order
    ControlMesh* controlMesh = nullptr;
    const VertexSmoothBits* smoothBits = nullptr;
    int faceIndex = 0;  // control face (triangle) or invisible edge (quadrilateral)
    int numChannels = 0;
    ControlMesh* channelMeshes = nullptr;
    // Per channel, the smooth bits of the channel's vertices (used by the surface-point query).
    const VertexSmoothBits* channelSmoothBits = nullptr;
    StaticSmoothedDisplacementFunc* displacement = nullptr;
    int threadIndex = 0;
    GeometryGenerator* owner = nullptr;
    int primitiveId = 0;
    const Vector* endPositions = nullptr;
    float tStart = 0.0f, tEnd = 0.0f;
    // Where the face registers its corners to read their rings refined once for the mesh
    // (null: the face's patches refine their own).
    SharedCornerRings* sharedRings = nullptr;
};

// Smallest k >= 0 with 2^k >= count (0 for counts up to 1).
int edgeLevelOf(int count);

template <class Tri, class Box>
class SmoothedFace final : public SmoothedFaceInterface<Box> {
public:
    static constexpr bool moving = sizeof(Box) == sizeof(MovingBox);

    SmoothedFace();
    ~SmoothedFace() override;
    SmoothedFace(const SmoothedFace&) = delete;
    SmoothedFace& operator=(const SmoothedFace&) = delete;

    // Rings and levels, the corners registered with setup.sharedRings; with displacement also
    // the channel data and tangents, which then stay until the face is destroyed. The bytes
    // allocated. The bounds follow from computeBounds, once the shared rings have positions.
    int prepare(const SmoothedFaceSetup& setup);
    void computeBounds(int threadIndex);
    // prepare, then computeBounds.
    int init(const SmoothedFaceSetup& setup) {
        const int bytes = prepare(setup);
        computeBounds(setup.threadIndex);
        return bytes;
    }

    int isGenerator() override { return 1; }
    int getMemorySize() override { return 0; }
    int intersect(RayRecord&) override { return 0; }
    Vector* getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) override;
    Vector* getGeomNormal(Vector* out, const RayHit& ray) override;
    Vector* getNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) override;
    Vector* getNormal(Vector* out, const RayHit& ray) override;
    int getPrimitiveType() override { return moving ? 0x2001 : 0x2000; }
    int getSurfaceFlag() override { return 1; }
    void getBBox(Box& out) override { out = bbox; }
    void splitBBox(int axisCode, float position, Box& left, Box& right) override;
    int generateChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    int freeChildren(DynamicRaycaster* raycaster, int threadIndex) override;

    Vector* getUVW(Vector* out, int controlTriangle, const float bary[3], int channel,
                   const VertexSmoothBits* channelSmoothBits, int unused, float* dUVWdP) override;
    // SurfacePointProvider: the channel's coordinates and derivative columns at the point.
    void getSurfacePoint(Vector& uvw, Vector frame[3], int faceIndex, const float* bary, int channel,
                         BitSet* vertexFlags, int reserved) override;

    // The smooth shading normal at weights w of a triangle of this face (object space, not
    // normalised).
    Vector shadingNormal(const Tri& triangle, const float w[3], float time, int threadIndex) const;

    // Grid vertices and triangles at the face's level.
    int vertexCount() const;
    int triangleCount() const;
    // The parameter triple of weights w on triangle t of the grid ((0, u, v) on a
    // quadrilateral, the control triangle's weights on a triangle) and the triangle's corners'.
    Vector gridParameterOf(int t, const float w[3]) const;
    void triangleUVWs(int t, Vector uvws[3]) const;
    // Control triangle and its weights of face parameter (u, v) (clamped into the face).
    void controlPointOf(float u, float v, int& triangle, float bary[3]) const;
    bool isDegenerate() const { return cornerBoundary[0] == kDegenerateBoundary; }

    // --- State (read by the callbacks, the whole-mesh primitive and tests) -----------------
    float tStart = 0.0f, tEnd = 0.0f;
    StaticSmoothedDisplacementFunc* displacement = nullptr;
    int level = 0;
    SubPrimitiveList<Tri> triangles;
    // One flag per channel, set (release) once that channel's data is complete.
    std::atomic<unsigned char>* channelDone = nullptr;
    UVWVertex** channelVertices = nullptr;
    VertexTangents* tangents[2] = {nullptr, nullptr};
    Vector* undisplacedPoints[2] = {nullptr, nullptr};
    int firstTriangleId = -1;
    int numTriangles = 0;
    int faceIndex = 0;
    Box bbox;
    int edgeLevels[4] = {0, 0, 0, 0};
    ControlMesh* controlMesh = nullptr;
    const VertexSmoothBits* smoothBits = nullptr;
    const Vector* endPositions = nullptr;
    CornerRing cornerRings[4] = {CornerRing(8), CornerRing(8), CornerRing(8), CornerRing(8)};
    int cornerBoundary[4] = {-1, -1, -1, -1};
    SharedPatchCorners sharedCorners;
    unsigned char isQuad = 0;
    int numChannels = 0;
    ControlMesh* channelMeshes = nullptr;
    const VertexSmoothBits* channelSmoothBits = nullptr;
    struct ChannelRings {
        CornerRing rings[4] = {CornerRing(8), CornerRing(8), CornerRing(8), CornerRing(8)};
    };
    ChannelRings* channelRings = nullptr;
    int (*channelBoundary)[4] = nullptr;
    // Patch builds of texture channels (counted, for tests).
    std::atomic<int> channelBuilds{0};

private:
    int allocChannelData();
    int allocTangents();
    int allocUndisplacedPoints();
    template <class T>
    int allocPerVertex(T* arrays[2], int bytesPerVertex);
    int channelDataBytes() const;
    void freeChannelData();
    ScratchPatch createPatch(bool withPairs, const ControlMesh& mesh, const CornerRing* rings, const int* boundary,
                             const Vector* end, const VertexSmoothBits* bits, const SharedPatchCorners* shared) const;
    int expand(int threadIndex);
    void buildChannel(int channel, const VertexSmoothBits* bits);
    Vector displacedNormal(const int idx[3], const float w[3], int t, int threadIndex) const;

    std::mutex channelLock;
};

typedef SmoothedFace<StaticTriangle, StaticBox> StaticSmoothedFace;
typedef SmoothedFace<MovingTriangle, MovingBox> MovingSmoothedFace;

extern template class SmoothedFace<StaticTriangle, StaticBox>;
extern template class SmoothedFace<MovingTriangle, MovingBox>;

}  // namespace QUtils
