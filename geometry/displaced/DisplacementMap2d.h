// The 2D displacement map: a displacement texture presampled once per frame on a periodic grid
// over one unit square of UV space (several threads through the core's thread manager), the
// heights (amount x value + shift) and a min/max tree over the grid cells, through which the
// height-field faces (DisplacedTri2d.h) trace rays. UV coordinates outside [0, 1) wrap.
//
// Built on the scene thread at frame set-up; read by every render thread afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/plugin/Sequence.h"
#include "platform/os/CriticalSection.h"
#include "qutils/ThreadManager.h"
#include "qutils/Types.h"

namespace QUtils {

class ProgressCallback;
class ThreadManager;
class StaticDisplacedTri2d;
struct RayRecord;

// The instance's evaluation of the displacement texture at a UV point, on the context of the
// given thread index.
class TextureSampler {
public:
    virtual float sample(float u, float v, int threadIndex) = 0;

protected:
    ~TextureSampler() {}
};

// A node of the min/max tree: the height range of the cells it covers. Children split the
// node's cell rectangle on its axis at mid = (lo + hi) / 2 (integer); the left child covers
// the lower half. The split line belongs to both halves.
struct DisplacementMapNode {
    float minHeight = 1e20f;
    float maxHeight = -1e20f;
    int16_t axis = 0;  // 0: children split the columns (u); 1: the rows (v)
    int16_t leaf = 0;  // 1: one grid cell
    DisplacementMapNode* left = nullptr;
    DisplacementMapNode* right = nullptr;
};

// A node's cell rectangle [x0, x1] x [y0, y1] in grid lines.
struct MapRect {
    int x0, y0, x1, y1;
};

// What init copies, in this order.
struct DisplacementMapSettings {
    TextureSampler* sampler;
    float amount;
    float shift;
    int waterLevelOn;
    float waterLevel;
    int precision;
    int resolution;  // samples per side + 1; kept within [minResolution, maxResolution]
    int reserved;
    int tightBounds;
};

// The cell a ray hit: local coordinates in the cell triangle, the cell's absolute column and
// row (tile offset included), which triangle (0 lower, 1 upper), the leaf's identity within
// the map, the ray distance and the face weights of corners 1 and 2.
struct MapCellHit {
    float fx = 0.0f, fy = 0.0f;
    int column = 0, row = 0;
    int upper = 0;
    uint32_t leafID = 0;
    double distance = 0.0;
    float b1 = 0.0f, b2 = 0.0f;
};

class DisplacementMap2d {
public:
    static constexpr int minResolution = 2;
    static constexpr int maxResolution = 32768;
    static constexpr size_t nodesPerBlock = 20000;

    DisplacementMap2d();
    ~DisplacementMap2d();
    DisplacementMap2d(const DisplacementMap2d&) = delete;
    DisplacementMap2d& operator=(const DisplacementMap2d&) = delete;

    // The resolution kept within [minResolution, maxResolution]; a value outside is reported to
    // progress (may be null). Below 2 the map would have no cell; above 32768 the cell count
    // would not fit the faces' 16-bit start rectangles.
    static int clampResolution(int resolution, ProgressCallback* progress);

    // Copies the settings (the resolution through clampResolution), samples the map and forgets
    // the tree. threadCount 0: one thread per processor.
    void init(const DisplacementMapSettings& settings, ProgressCallback* progress, ThreadManager* threads,
              int threadCount);
    // Fills the samples and the raw range. Without a thread manager the job runs on the calling
    // thread. Rows a stop request leaves unsampled hold the shift.
    void sampleMap(float amount, TextureSampler* sampler, ProgressCallback* progress, ThreadManager* threads,
                   int threadCount);
    DisplacementMapNode* buildTree(ProgressCallback* progress);
    // The raw (texture-unit) minimum and maximum met while sampling.
    void getRange(float& lo, float& hi) const {
        lo = rawMin;
        hi = rawMax;
    }
    // Frees samples and nodes; the map is empty afterwards.
    void freeData();

    // Height range of the cells under the footprint of three UV corners (cell units, within
    // [0, cells]) below node, whose rectangle is rect. (1e20, -1e20) for none.
    void rangeUnder(const DisplacementMapNode* node, const MapRect& rect, const float us[3], const float vs[3],
                    float& lo, float& hi) const;
    // Closest hit of the ray with the face's height field closer than best. 1 on a hit.
    int intersect(const StaticDisplacedTri2d& face, const RayRecord& ray, double best, MapCellHit& hit) const;
    // World point of grid point (column, row) over the face (unnormalised weights, see .cpp).
    Vector gridPoint(const StaticDisplacedTri2d& face, int column, int row) const;
    // Shading normal of a hit on the face (cell record of the ray's hit), texture differences
    // taken on the given thread.
    // A vanishing normal falls back to the vertex normals weighted as in gridPoint: the face's
    // own, or fallbackNormals when given.
    Vector shadingNormal(const StaticDisplacedTri2d& face, const MapCellHit& hit, int threadIndex,
                         const Vector* fallbackNormals = nullptr) const;

    // Height at a grid point, indices wrapped onto the grid.
    float heightAt(int column, int row) const {
        const int g = cells;
        int c = column % g, r = row % g;
        if (c < 0) c += g;
        if (r < 0) r += g;
        return samples[size_t(r) * size_t(g) + size_t(c)];
    }
    MapRect rootRect() const { return MapRect{0, 0, cells, cells}; }

    float rawMin = 1e30f;
    float rawMax = -1e30f;
    TextureSampler* sampler = nullptr;
    float amount = 0.0f;
    float shift = 0.0f;
    int waterLevelOn = 0;
    float waterLevel = 0.0f;
    int precision = 8;
    int cells = 0;
    // The hit ID of cell (x, y) of a tile is firstLeafID + y * cells + x: a block of the ray
    // server's IDs, so that a ray leaving a cell skips that cell and no other primitive.
    uint32_t firstLeafID = 0;
    int reserved = 0;
    int tightBounds = 0;
    float* samples = nullptr;
    DisplacementMapNode* root = nullptr;
    SequenceAllocator<DisplacementMapNode> nodes;
    int maxDepth = 0;
    int leafCount = 0;

private:
    DisplacementMapNode* buildNode(int x0, int y0, int x1, int y1, int depth, ProgressCallback* progress);
};

// The sampling job: workers claim the next unsampled row under the job's lock and keep their
// own raw minimum and maximum.
class SampleMap : public MultiThreaded {
public:
    SampleMap();
    ~SampleMap();
    void init(int width, int rows, float* target, float amount, TextureSampler* sampler, float shift,
              int threadCount);
    int run(int* stopFlag, int* doneCounter, int threadIndex, int ignored) override;
    void freeBuffers();

    float* target = nullptr;
    int width = 0;
    int rows = 0;
    float amount = 0.0f;
    float shift = 0.0f;
    TextureSampler* sampler = nullptr;
    os::CriticalSection rowLock;
    uint8_t* rowClaimed = nullptr;
    float* threadMin = nullptr;
    float* threadMax = nullptr;
    int threadCount = 0;
};

}  // namespace QUtils
