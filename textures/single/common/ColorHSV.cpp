#include "textures/single/common/ColorHSV.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace QUtils;

namespace {

// The spread d over the value v. A value of 0 above a negative component would divide by 0:
// saturation 0, as for black. A value tiny against the spread gives a quotient past the float
// range, which saturates at the largest float.
template <class Real>
float saturation(Real d, float v) {
    const Real largest = std::numeric_limits<float>::max();
    return v == 0.0f ? 0.0f : float(std::clamp(d / v, -largest, largest));
}

// Hue and saturation of a colour whose components spread by d > 0 below the largest, maxC.
template <class Real>
ColorHSV spreadHSV(const Color& c, float maxC, Real d) {
    Real sector;
    if (c.r == maxC) sector = (Real(c.g) - c.b) / d;
    else if (c.g == maxC) sector = (Real(c.b) - c.r) / d + Real(2);
    else sector = (Real(c.r) - c.g) / d + Real(4);
    ColorHSV out{60.0f * float(sector), saturation(d, maxC), maxC};
    if (out.h < 0.0f) out.h = out.h + 360.0f;
    return out;
}

}  // namespace

ColorHSV rgbToHSV(const Color& c) {
    const float maxC = std::max(c.r, std::max(c.g, c.b));
    const float minC = std::min(c.r, std::min(c.g, c.b));
    const float d = maxC - minC;
    if (!(d > 0.0f)) return {0.0f, 0.0f, maxC};
    // Components of both signs past half the float range spread further than a float reaches:
    // hue and saturation from the spread in double.
    if (std::isinf(d)) return spreadHSV(c, maxC, double(maxC) - minC);
    return spreadHSV(c, maxC, d);
}

Color hsvToRGB(float z, float s, float v) {
    if (s == 0.0f) return Color(v, v, v);
    const float sector = std::floor(z);
    const float f = z - sector;
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    if (sector == 0.0f) return Color(v, t, p);
    if (sector == 1.0f) return Color(q, v, p);
    if (sector == 2.0f) return Color(p, v, t);
    if (sector == 3.0f) return Color(p, q, v);
    if (sector == 4.0f) return Color(t, p, v);
    return Color(v, p, q);
}
