// Conversions between RGB and the HSL and HSV models, shared by the colour-correction textures
// so that both round-trip colours identically. Single precision throughout; hue in degrees,
// [0, 360) from the analyses. Components are not clamped. Where two components share the
// maximum, red wins over green and green over blue.
#pragma once

#include <cmath>

#include "framework/texture/FiniteColorMath.h"

namespace maxtex {

struct HueSatLight {
    float h, s, l;
};
struct HueSatValue {
    float h, s, v;
};
struct RGB {
    float r, g, b;
};

namespace colorspace {
constexpr float third = 0.33333334f;
constexpr float sixth = 0.16666667f;
constexpr float twoThirds = 0.6666667f;

inline float min3(float a, float b, float c) {
    const float m = a < b ? a : b;
    return m < c ? m : c;
}
inline float max3(float a, float b, float c) {
    const float m = a > b ? a : b;
    return m > c ? m : c;
}

// The hue of a colour whose components spread by d > 0 below the largest, mx.
template <class Real>
float hueOfSpread(float r, float g, float b, float mx, Real d) {
    Real h;
    if (r == mx)
        h = (Real(g) - b) / d;
    else if (g == mx)
        h = (Real(b) - r) / d + Real(2);
    else
        h = (Real(r) - g) / d + Real(4);
    float hue = 60.0f * float(h);
    if (hue < 0.0f) hue += 360.0f;
    return hue;
}

// The spread d over the value v. A value of 0 above a negative component would divide by 0:
// saturation 0, as for black. A value tiny against the spread gives a quotient past the float
// range, which saturates at the largest float.
template <class Real>
float saturation(Real d, float v) {
    return v == 0.0f ? 0.0f : QUtils::saturatedFloat(d / v);
}

// Hue (0 where it is no number) and saturation of a colour spread by d > 0 below mx.
template <class Real>
HueSatValue hsvOfSpread(float r, float g, float b, float mx, Real d) {
    const float hue = hueOfSpread(r, g, b, mx, d);
    return {std::isnan(hue) ? 0.0f : hue, saturation(d, mx), mx};
}

inline float hslChannel(float p, float q, float t) {
    if (t < 0.0f) t += 1.0f;
    if (t > 1.0f) t -= 1.0f;
    if (t < sixth) return p + (q - p) * 6.0f * t;
    if (t < 0.5f) return q;
    if (t < twoThirds) return p + (q - p) * 6.0f * (twoThirds - t);
    return p;
}
}  // namespace colorspace

inline float rgbHue(float r, float g, float b) {
    const float mn = colorspace::min3(r, g, b), mx = colorspace::max3(r, g, b);
    return mx == mn ? 0.0f : colorspace::hueOfSpread(r, g, b, mx, mx - mn);
}

// Lightness 0 or 1 with differing components (possible only outside 0-1) would divide by zero:
// saturation 0 there, as for a grey; near them the quotient saturates at the largest float.
inline HueSatLight rgbToHsl(float r, float g, float b) {
    const float mn = colorspace::min3(r, g, b), mx = colorspace::max3(r, g, b);
    const float l = (mn + mx) * 0.5f;
    if (mx == mn) return {0.0f, 0.0f, l};
    const float d = mx - mn;
    const float s = colorspace::saturation(d, l <= 0.5f ? 2.0f * l : 2.0f - 2.0f * l);
    return {colorspace::hueOfSpread(r, g, b, mx, d), s, l};
}

// Each channel's parameter is wrapped once in each direction only.
inline RGB hslToRgb(float h, float s, float l) {
    const float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float p = 2.0f * l - q;
    const float hk = h / 360.0f;
    return {colorspace::hslChannel(p, q, hk + colorspace::third), colorspace::hslChannel(p, q, hk),
            colorspace::hslChannel(p, q, hk - colorspace::third)};
}

inline HueSatValue rgbToHsv(float r, float g, float b) {
    const float mn = colorspace::min3(r, g, b), mx = colorspace::max3(r, g, b);
    const float d = mx - mn;
    if (!(d > 0.0f)) return {0.0f, 0.0f, mx};
    // Components of both signs past half the float range spread further than a float reaches:
    // hue and saturation from the spread in double.
    if (std::isinf(d)) return colorspace::hsvOfSpread(r, g, b, mx, double(mx) - mn);
    return colorspace::hsvOfSpread(r, g, b, mx, d);
}

// Sectors 0-4 by the floor of hue / 60; every other sector (5, negative, above 5, or no number)
// gives (v, p, q).
inline RGB hsvToRgb(float h, float s, float v) {
    if (s == 0.0f) return {v, v, v};
    const float x = h / 60.0f;
    float i = std::trunc(x);
    if (i > x) i -= 1.0f;
    const float f = x - i;
    const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
    if (i == 0.0f) return {v, t, p};
    if (i == 1.0f) return {q, v, p};
    if (i == 2.0f) return {p, v, t};
    if (i == 3.0f) return {p, q, v};
    if (i == 4.0f) return {t, p, v};
    return {v, p, q};
}

}  // namespace maxtex
