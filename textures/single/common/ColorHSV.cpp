#include "textures/single/common/ColorHSV.h"

#include <algorithm>
#include <cmath>

using namespace QUtils;

ColorHSV rgbToHSV(const Color& c) {
    const float maxC = std::max(c.r, std::max(c.g, c.b));
    const float minC = std::min(c.r, std::min(c.g, c.b));
    const float d = maxC - minC;
    ColorHSV out{0.0f, 0.0f, maxC};
    if (!(d > 0.0f)) return out;
    // A value of 0 above a negative component would divide by 0: saturation 0, as for black.
    out.s = maxC == 0.0f ? 0.0f : d / maxC;
    float sector;
    if (c.r == maxC) sector = (c.g - c.b) / d;
    else if (c.g == maxC) sector = (c.b - c.r) / d + 2.0f;
    else sector = (c.r - c.g) / d + 4.0f;
    out.h = 60.0f * sector;
    if (out.h < 0.0f) out.h = out.h + 360.0f;
    return out;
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
