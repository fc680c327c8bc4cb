#include "maxcompat/textures/DistortionNoise.h"

#include <cmath>

#include "maxcompat/textures/ProceduralMap.h"

using namespace QUtils;

void DistortionNoise::prepare(QuilRenderer* renderer, const char* plugin, int noiseType, float noiseOctaves,
                              float lo, float hi, float smoothing) {
    type = noiseType;
    octaves = float(ProceduralMap::limitOctaves(renderer, plugin, noiseOctaves));
    if (lo > hi) {
        const float swap = lo;
        lo = hi;
        hi = swap;
    }
    low = lo;
    high = hi;
    halfWidth = (hi - lo) * 0.5f * smoothing;
    block = NoiseParams();
    block.frequency1 = 1.0f;
}

// Octaves at doubling frequencies while at least one whole octave is left, then the fraction
// of the next one. The count was limited at frame begin, so the loop is bounded.
float DistortionNoise::octaveSum(const PerlinNoise& tables, const Vector& p, bool absolute) const {
    float r = 0.0f, e = 1.0f, l = octaves;
    auto at = [&](float scale) {
        const Vector q = p * scale;
        const float n = float(tables.noise(block, q.x, q.y, q.z));
        return absolute ? std::fabs(n) : n;
    };
    while (l >= 1.0f) {
        r = r + at(e) / e;
        e = 2.0f * e;
        l = l - 1.0f;
    }
    if (l > 0.0f) r = r + l * at(e) / e;
    return r;
}

float DistortionNoise::thresholds(float r) const {
    if (!(high > low)) return r;
    const float lo = low, hi = high, h = halfWidth;
    const float x = (r + 1.0f) * 0.5f;
    float w;
    if (x < lo - h) {
        w = 0.0f;
    } else if (x > hi + h) {
        w = 1.0f;
    } else if (x < lo + h) {
        const float a = (x - (lo - h)) / ((lo + h) - (lo - h));
        w = (x - lo) * a * a * (3.0f - 2.0f * a) / (hi - lo);
    } else if (x < hi - h) {
        w = (x - lo) / (hi - lo);
    } else {
        // Without a smoothing band (h = 0) a point exactly at the high threshold would divide
        // zero by zero: it is at the top of the step.
        const float band = (hi + h) - (hi - h);
        const float a = band > 0.0f ? (x - (hi - h)) / band : 1.0f;
        const float s = a * a * (3.0f - 2.0f * a);
        w = (x - lo) * (1.0f - s) / (hi - lo) + s;
    }
    return 2.0f * (lo * (1.0f - w) + hi * w) - 1.0f;
}

float DistortionNoise::eval(const PerlinNoise* tables, const Vector& p) const {
    float r = 0.0f;
    if (tables) {
        if (type == Regular) {
            r = float(tables->noise(block, p.x, p.y, p.z));
        } else if (type == Fractal) {
            r = octaves == 1.0f ? float(tables->noise(block, p.x, p.y, p.z)) : octaveSum(*tables, p, false);
        } else if (type == Turbulence) {
            r = octaveSum(*tables, p, true);
        }
    }
    return thresholds(r);
}
