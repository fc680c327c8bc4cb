/*
 * Samples one row of the light-texture table per loop index, with running sums that later give the
 * average.
 */
#include "lights/area/mesh/CachedTextureBuildLoop.h"

namespace QUtils {

void CachedTextureBuildLoop::body(int index, int*, int worker, int) {
    AColor* cells = cache.row(index);
    // Each worker adds only to its own entry, so no lock is needed.
    AColor& sum = partialSums[size_t(worker)];
    const float u = (float(index) + 0.5f) / float(N);
    for (int j = 0; j < N; ++j) {
        const AColor c = sampler.sample(u, (float(j) + 0.5f) / float(N), worker);
        cells[j] = c;
        sum += c;
    }
}

AColor CachedTextureBuildLoop::total() const {
    AColor sum(Color(), 0.0f);
    for (const AColor& s : partialSums)
        sum += s;
    return sum;
}

}  // namespace QUtils
