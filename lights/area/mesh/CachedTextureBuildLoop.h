// The job that fills a light-texture cache on the core's workers: one row per index, each
// worker adding its cells to its own partial sum.
#pragma once

#include <vector>

#include "framework/plugin/MultiThreadedFor.h"
#include "lights/area/mesh/LightTextureCache.h"

namespace QUtils {

class CachedTextureBuildLoop : public MultiThreadedFor {
public:
    // partialSums holds one zeroed colour per worker.
    CachedTextureBuildLoop(LightTextureCache& cache, CachedTextureSampler& sampler, int n, int workers)
        : cache(cache), partialSums(size_t(workers)), sampler(sampler), N(n) {}

    // The workers' sums added in worker order.
    AColor total() const;

protected:
    void body(int index, int* result, int worker, int extra) override;

private:
    LightTextureCache& cache;
    std::vector<AColor> partialSums;
    CachedTextureSampler& sampler;
    int N;
};

}  // namespace QUtils
