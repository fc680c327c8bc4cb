/*
 * Sizes and fills the light-texture table by running a loop over its rows on the render threads,
 * then averages the cells.
 */
#include "lights/area/mesh/LightTextureCache.h"

#include "lights/area/mesh/CachedTextureBuildLoop.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

AColor LightTextureCache::build(QuilRenderer* renderer, CachedTextureSampler& sampler, int n) {
    free();
    N = n < 1 ? 1 : n;
    // Every row is allocated before the loop starts, because the workers write straight into them
    // through row().
    rows.resize(size_t(N));
    for (auto& r : rows)
        r.reset(new AColor[size_t(N)]);
    QuilSequenceData* sequence = renderer->getSequenceData();
    const int workers = sequence->threadCount < 1 ? 1 : sequence->threadCount;
    CachedTextureBuildLoop loop(*this, sampler, N, workers);
    loop.execute(sequence->threadManager, N, workers, sequence->progress, 0);
    const double cells = double(N) * double(N);
    return loop.total() * float(1.0 / cells);
}

void LightTextureCache::free() { rows.clear(); }

}  // namespace QUtils
