// A light texture sampled once per frame into an N x N table over the light's own sampling
// values (u, v): cell [i][j] holds the colour at u = (i + 0.5) / N, v = (j + 0.5) / N. Built row
// by row on the core's workers; lookups take the nearest cell.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "qutils/Types.h"

namespace QUtils {

class QuilRenderer;

// Texture caches are at most this many cells on a side (16 bytes a cell: 256 MB per time
// sample at the maximum).
constexpr int maxLightTextureResolution = 4096;

// The resolution a cache is built at for a requested one: at least 1 (a smaller request would
// average no cells), at most maxLightTextureResolution (clamped is set then).
inline int lightTextureResolution(int requested, bool& clamped) {
    clamped = requested > maxLightTextureResolution;
    return requested < 1 ? 1 : (clamped ? maxLightTextureResolution : requested);
}

// What a cache samples: the colour at (u, v), evaluated on a worker (thread) with that
// worker's own storage.
class CachedTextureSampler {
public:
    virtual AColor sample(float u, float v, int thread) = 0;

protected:
    ~CachedTextureSampler() {}
};

class LightTextureCache {
public:
    // Fills the cache with n x n cells of sampler (on the renderer's thread manager with its
    // render-thread count) and returns their average. n below 1 counts as 1.
    AColor build(QuilRenderer* renderer, CachedTextureSampler& sampler, int n);
    // Frees the rows; the resolution is kept.
    void free();

    // The nearest cell to (u, v); u or v of 1 reads the last row or column. Only for a built
    // cache.
    const AColor& lookup(float u, float v) const {
        return rows[size_t(cellIndex(u))][size_t(cellIndex(v))];
    }
    int resolution() const { return N; }
    bool isBuilt() const { return !rows.empty(); }
    AColor* row(int i) { return rows[size_t(i)].get(); }

private:
    int cellIndex(float x) const {
        const float f = std::floor(x * float(N));
        return !(f >= 0.0f) ? 0 : (f >= float(N - 1) ? N - 1 : int(f));
    }

    int N = 0;
    std::vector<std::unique_ptr<AColor[]>> rows;
};

}  // namespace QUtils
