/*
 * Computes the beam and distance factors as pure functions of their arguments. Early returns
 * settle the regions outside and inside first, so the divisions that follow have a nonzero
 * divisor.
 */
#include "maxcompat/lights/BeamShapes.h"

#include <cmath>

namespace maxlights {

float rectangleBeam(float px, float py, float r) {
    float ax = std::fabs(px), ay = std::fabs(py);
    if (!(ax <= 1.0f) || !(ay <= 1.0f))  // NaN coordinates lie outside too
        return 0.0f;
    int f = 0;
    if (ax > r) {
        // With r = 0.5, ax = 0.75 becomes 0.5. An r of 1 or more never gets here, as ax is at most
        // 1.
        ax = (ax - r) / (1.0f - r);
        f |= 1;
    }
    if (ay > r) {
        ay = (ay - r) / (1.0f - r);
        f |= 2;
    }
    switch (f) {
        case 0: return 1.0f;
        case 1: return smoothStep(1.0f - ax);
        case 2: return smoothStep(1.0f - ay);
        default: return smoothStep((1.0f - ax) * (1.0f - ay));
    }
}

float parallelCircleBeam(float rho, float R, float H) {
    if (rho * rho > R * R)
        return 0.0f;
    if (H >= rho)
        return 1.0f;
    return smoothStep((R - rho) / (R - H));
}

float spotCircleBeam(float c, float cf, float ch) {
    c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
    if (cf > c)
        return 0.0f;
    // Cosines shrink as angles grow, so the comparisons run backwards: here cf <= c < ch.
    if (ch > c)
        return smoothStep((cf - c) / (cf - ch));
    return 1.0f;
}

float DistanceAttenuation::at(float d) const {
    float a = 1.0f;
    if (nearOn) {
        if (nearStart > d)
            return 0.0f;
        if (nearEnd > d)
            a = smoothStep((d - nearStart) / (nearEnd - nearStart));
    }
    if (farOn) {
        if (d > farEnd)
            return 0.0f;
        if (d > farStart)
            a *= smoothStep((farEnd - d) / (farEnd - farStart));
    }
    if (decayType != 0 && d >= 1e-6f) {
        // Decay starts only beyond decayStart: a start of 10 at distance 20 gives 0.5, or 0.25 for
        // type 2.
        const float q = decayStart / d;
        if (q < 1.0f) {
            a *= q;
            if (decayType == 2)
                a *= q;
        }
    }
    return a;
}

}  // namespace maxlights
