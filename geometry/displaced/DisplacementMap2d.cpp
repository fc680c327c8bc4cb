/*
 * Samples a displacement texture into a periodic square of heights, builds a min/max tree over its
 * cells and reports the height range below a triangular footprint. init sets the cell count and
 * runs sampleMap, which hands rows to SampleMap workers and merges their ranges; buildTree must
 * follow, because init resets the root. The raw range is in texture units, while the samples and
 * the tree hold heights after amount and shift. The map owns samples and nodes until freeData.
 */
#include "geometry/displaced/DisplacementMap2d.h"

#include <algorithm>

#include "framework/plugin/Allocation.h"
#include "qutils/ProgressCallback.h"

namespace QUtils {

namespace {

// Leaves between two progress updates of the tree build.
constexpr int kLeavesPerProgressStep = 2048;

}  // namespace

DisplacementMap2d::DisplacementMap2d() : nodes(nodesPerBlock) {}

DisplacementMap2d::~DisplacementMap2d() { freeData(); }

void DisplacementMap2d::init(const DisplacementMapSettings& s, ProgressCallback* progress, ThreadManager* threads,
                             int threadCount) {
    sampler = s.sampler;
    amount = s.amount;
    shift = s.shift;
    waterLevelOn = s.waterLevelOn;
    waterLevel = s.waterLevel;
    precision = s.precision;
    reserved = s.reserved;
    tightBounds = s.tightBounds;
    // A resolution of 2 gives one cell. The count must be set before sampleMap, which sizes the
    // array from it.
    cells = clampResolution(s.resolution, progress) - 1;
    sampleMap(amount, sampler, progress, threads, threadCount);
    root = nullptr;
}

int DisplacementMap2d::clampResolution(int resolution, ProgressCallback* progress) {
    if (resolution >= minResolution && resolution <= maxResolution) return resolution;
    const int kept = std::min(std::max(resolution, minResolution), maxResolution);
    if (progress) progress->warning("Displacement map resolution %i is out of range; using %i", resolution, kept);
    return kept;
}

void DisplacementMap2d::sampleMap(float amountValue, TextureSampler* textureSampler, ProgressCallback* progress,
                                  ThreadManager* threads, int threadCount) {
    delete[] samples;
    samples = nullptr;
    const size_t count = size_t(cells) * size_t(cells);
    samples = new float[count];
    // Rows that a stop request leaves unsampled read as undisplaced.
    std::fill(samples, samples + count, shift);
    if (progress) {
        progress->setTotal(cells);
        progress->setCurrent(0);
    }
    // The inverted start values give way to the first real sample; if no row is sampled they
    // remain, with minimum above maximum.
    rawMin = 1e30f;
    rawMax = -1e30f;
    if (threadCount == 0) threadCount = ThreadManager::getProcessorCount();
    if (threadCount < 1) threadCount = 1;

    SampleMap job;
    // The job lives on this stack frame and writes into samples, so runJob must not return while a
    // worker is still running.
    job.init(cells, cells, samples, amountValue, textureSampler, shift, threadCount);
    if (threads) {
        threads->runJob(threadCount, &job, progress, 1);
    } else {
        int stop = 0, done = 0;
        // The first pass claims and samples every row. Later passes find nothing left and only
        // store an empty range, which the merge below ignores.
        for (int t = 0; t < threadCount; ++t) job.run(&stop, &done, t, threadCount);
    }
    for (int t = 0; t < threadCount; ++t) {
        if (rawMin > job.threadMin[t]) rawMin = job.threadMin[t];
        if (job.threadMax[t] > rawMax) rawMax = job.threadMax[t];
    }
}

DisplacementMapNode* DisplacementMap2d::buildTree(ProgressCallback* progress) {
    maxDepth = 0;
    leafCount = 0;
    // One unit per leaf. The largest map has 32767 * 32767 = 1073676289 cells, which still fits an
    // int.
    if (progress) progress->setTotal(cells * cells);
    root = buildNode(0, 0, cells, cells, 1, progress);
    return root;
}

DisplacementMapNode* DisplacementMap2d::buildNode(int x0, int y0, int x1, int y1, int depth,
                                                  ProgressCallback* progress) {
    // Only an empty map gets here with an empty rectangle; its root is then null, which rangeUnder
    // accepts.
    if (x0 == x1 || y0 == y1) return nullptr;
    maxDepth = std::max(maxDepth, depth);
    // The pointer is held across the recursive calls, so the allocator must not move elements
    // already handed out. Assigning a fresh node sets the inverted range that the min and max
    // steps start from.
    DisplacementMapNode* node = nodes.newElementLocked();
    *node = DisplacementMapNode();
    if (x1 == x0 + 1 && y1 == y0 + 1) {
        for (int r : {y0, y1})
            for (int c : {x0, x1}) {
                const float h = heightAt(c, r);
                node->minHeight = std::min(node->minHeight, h);
                node->maxHeight = std::max(node->maxHeight, h);
            }
        node->leaf = 1;
        ++leafCount;
        if (progress && leafCount % kLeavesPerProgressStep == 0) progress->setCurrent(leafCount);
        return node;
    }
    // Halving the longer side, or the rows of a square, keeps both children non-empty: that side
    // spans at least 2 here, so the midpoint lies strictly inside.
    if (y1 - y0 < x1 - x0) {
        const int xm = (x0 + x1) >> 1;
        node->axis = 0;
        node->left = buildNode(x0, y0, xm, y1, depth + 1, progress);
        node->right = buildNode(xm, y0, x1, y1, depth + 1, progress);
    } else {
        const int ym = (y0 + y1) >> 1;
        node->axis = 1;
        node->left = buildNode(x0, y0, x1, ym, depth + 1, progress);
        node->right = buildNode(x0, ym, x1, y1, depth + 1, progress);
    }
    // Runs after both children are complete, so the node's range covers every cell below it.
    for (const DisplacementMapNode* child : {node->left, node->right}) {
        if (!child) continue;
        node->minHeight = std::min(node->minHeight, child->minHeight);
        node->maxHeight = std::max(node->maxHeight, child->maxHeight);
    }
    return node;
}

void DisplacementMap2d::freeData() {
    delete[] samples;
    samples = nullptr;
    cells = 0;
    // root points into these nodes, so it is reset with them. heightAt must not be called
    // afterwards, as it takes a remainder by cells.
    nodes.freeAllLocked();
    root = nullptr;
}

void DisplacementMap2d::rangeUnder(const DisplacementMapNode* node, const MapRect& rect, const float us[3],
                                   const float vs[3], float& lo, float& hi) const {
    lo = 1e20f;
    hi = -1e20f;
    if (!node) return;
    const float umin = std::min({us[0], us[1], us[2]}), umax = std::max({us[0], us[1], us[2]});
    const float vmin = std::min({vs[0], vs[1], vs[2]}), vmax = std::max({vs[0], vs[1], vs[2]});
    // Tests against the footprint's bounding box, so the result can be wider than the triangle
    // needs but not narrower. Corners (0, 0), (8, 0), (0, 8) on an 8-cell map return the root's
    // range at once, though they cover half of it.
    const bool inside = float(rect.x0) >= umin && float(rect.x1) <= umax && float(rect.y0) >= vmin &&
                        float(rect.y1) <= vmax;
    if (node->leaf || inside) {
        lo = node->minHeight;
        hi = node->maxHeight;
        return;
    }
    const float* coord = node->axis == 0 ? us : vs;
    const int mid = node->axis == 0 ? (rect.x0 + rect.x1) >> 1 : (rect.y0 + rect.y1) >> 1;
    const float m = float(mid);
    const bool allBelow = coord[0] <= m && coord[1] <= m && coord[2] <= m;
    const bool allAbove = coord[0] >= m && coord[1] >= m && coord[2] >= m;
    MapRect leftRect = rect, rightRect = rect;
    if (node->axis == 0) {
        leftRect.x1 = rightRect.x0 = mid;
    } else {
        leftRect.y1 = rightRect.y0 = mid;
    }
    float l, h;
    // With mid = 4, coordinates 1, 2, 4 visit only the left child, 4, 5, 6 only the right, and 3,
    // 5, 5 both. A footprint lying wholly on the line takes the left child alone.
    if (allBelow || !allAbove) {
        rangeUnder(node->left, leftRect, us, vs, l, h);
        lo = std::min(lo, l);
        hi = std::max(hi, h);
    }
    if (!allBelow) {
        rangeUnder(node->right, rightRect, us, vs, l, h);
        lo = std::min(lo, l);
        hi = std::max(hi, h);
    }
}

// ---------------------------------------------------------------------------------------------
// SampleMap

SampleMap::SampleMap() { initCriticalSection(rowLock); }

SampleMap::~SampleMap() {
    freeBuffers();
    deleteCriticalSection(rowLock);
}

// Allocates without releasing earlier buffers, so freeBuffers must come before a second init.
// target stays the caller's.
void SampleMap::init(int w, int r, float* out, float a, TextureSampler* s, float sh, int threads) {
    width = w;
    rows = r;
    target = out;
    amount = a;
    sampler = s;
    shift = sh;
    threadCount = threads;
    // The trailing parentheses zero the flags; a nonzero flag would make the workers pass over
    // that row.
    rowClaimed = new uint8_t[size_t(rows)]();
    threadMin = new float[size_t(threadCount)];
    threadMax = new float[size_t(threadCount)];
    std::fill(threadMin, threadMin + threadCount, 1e30f);
    std::fill(threadMax, threadMax + threadCount, -1e30f);
}

void SampleMap::freeBuffers() {
    delete[] rowClaimed;
    delete[] threadMin;
    delete[] threadMax;
    // Clearing the pointers lets the destructor call this again after an explicit call.
    rowClaimed = nullptr;
    threadMin = threadMax = nullptr;
}

int SampleMap::run(int* stopFlag, int* doneCounter, int threadIndex, int) {
    float lo = 1e30f, hi = -1e30f;
    for (int i = 0; i < rows; ++i) {
        if (__atomic_load_n(stopFlag, __ATOMIC_RELAXED)) break;
        {
            // The lock covers only the claim, so sampling runs in parallel, and each row has one
            // writer. The guard also releases the lock when continue leaves the block.
            os::SectionGuard guard(rowLock);
            if (rowClaimed[i]) continue;
            rowClaimed[i] = 1;
        }
        // Dividing by rows rather than rows - 1 suits the wrap: 4 rows sample v = 0, 0.25, 0.5 and
        // 0.75, and v = 1 would be row 0 again.
        const float v = float(i) / float(rows);
        float* row = target + size_t(i) * size_t(width);
        for (int j = 0; j < width; ++j) {
            const float s = sampler->sample(float(j) / float(width), v, threadIndex);
            row[j] = amount * s + shift;
            lo = std::min(s, lo);
            hi = std::max(s, hi);
        }
        __atomic_fetch_add(doneCounter, 1, __ATOMIC_RELAXED);
    }
    // A stop request breaks out of the loop instead of returning, so the range of the rows already
    // done is still stored.
    if (threadIndex >= 0 && threadIndex < threadCount) {
        threadMin[threadIndex] = lo;
        threadMax[threadIndex] = hi;
    }
    return __atomic_load_n(stopFlag, __ATOMIC_RELAXED);
}

}  // namespace QUtils
