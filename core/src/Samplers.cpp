// The stand-in core's adaptive sampling loop and ray-differential set-up.
#include "qutils/Samplers.h"

#include <cmath>

#include "qutils/QuilContext.h"
#include "SampleSequences.h"

namespace QUtils {

// Adds the digits from the lowest up: 6 in base 2 is 110, which gives 0/2 + 1/4 + 1/8 = 0.375. The
// base must be at least 2, or the loop cannot end properly.
float radicalInverse(unsigned i, unsigned base) {
    double result = 0.0, digit = 1.0 / base;
    for (; i; i /= base, digit /= base) result += digit * double(i % base);
    return float(result);
}

void adaptiveSample(Color& total, AdaptiveColorSampler& sampler, const QuilContext& sc,
                    QuilContext& spawned, int n, int sampleHandle) {
    const int count = n > 1 ? n : 1;
    // Rounds the root and squares it back to find perfect squares: 16 gives side 4 and a grid,
    // while 12 gives 3, and 9 is not 12.
    const int side = int(std::lround(std::sqrt(double(count))));
    const bool grid = static_cast<long long>(side) * side == count;  // 46341 squared passes an int
    Color sum;
    for (int i = 0; i < count; ++i) {
        float u, v;
        if (grid) {
            // Cell centres: with side 4, sample 6 lies in column 2, row 1, so u = 0.625 and v =
            // 0.375.
            u = (float(i % side) + 0.5f) / float(side);
            v = (float(i / side) + 0.5f) / float(side);
        } else {
            u = (float(i) + 0.5f) / float(count);
            v = radicalInverse(unsigned(i), 2);
        }
        spawned.samplingValues[0] = u;
        spawned.samplingValues[1] = v;
        spawned.samplingValue2 = radicalInverse(unsigned(i), 3);
        Color one;
        sampler.sample(one, sc, spawned, u, sampleHandle);
        sum += one;
    }
    const float weight = 1.0f / float(count);
    sampler.multResult(weight);
    total = sum * weight;
}

void setReflectDerivs(const QuilContext& sc, QuilContext& spawned, const Vector& dir, int kind, float spread) {
    spawned.derivDir = dir;
    spawned.derivKind = kind;
    spawned.derivSpread = spread;
}

}  // namespace QUtils
