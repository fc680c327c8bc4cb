// The filter kernels that the filter plug-ins hold as member objects, and what all filter kernels
// share: the radius from a "size", the support test and pi as the kernels take it.
#pragma once

#include <algorithm>

#include "qutils/ImageFilter.h"

namespace QUtils {

// The float pi taken as a double, as every kernel uses it.
constexpr double filterPi = double(3.1415927f);

// The widest kernel radius in pixels. The core weighs each sample into every pixel within the
// radius, (2r)^2 of them: a wider kernel only costs time (without end for a radius of 5e29).
constexpr float maxFilterRadius = 64.0f;

// Half the filter width, at most maxFilterRadius; a width of 0, below 0 or NaN gives radius 0
// (no support), where the kernels' formulas would divide by zero.
inline float radiusOfSize(float size) { return size > 0.0f ? std::min(size * 0.5f, maxFilterRadius) : 0.0f; }

// A kernel whose weight is 0 outside the disc d^2 <= r^2 and everywhere when r is 0.
class DiscSupportFilter : public ImageFilter {
public:
    using ImageFilter::ImageFilter;

protected:
    bool outside(double d2) const { return !(radius > 0.0f) || d2 > double(radius) * double(radius); }
};

// 1 in the square -r <= x, y < r (half-open on the positive side).
class BoxFilter : public ImageFilter {
public:
    BoxFilter() : ImageFilter(0.5f) {}
    float getWeight(double x, double y) override;
};

// 1 in the disc, its rim included ("area").
class DiscFilter : public DiscSupportFilter {
public:
    DiscFilter() : DiscSupportFilter(0.75f) {}
    float getWeight(double x, double y) override;
};

// 1 - d/r.
class TriangleFilter : public DiscSupportFilter {
public:
    TriangleFilter() : DiscSupportFilter(1.0f) {}
    float getWeight(double x, double y) override;
};

// sinc(pi d / r): one lobe over the radius.
class LanczosFilter : public DiscSupportFilter {
public:
    LanczosFilter() : DiscSupportFilter(1.0f) {}
    float getWeight(double x, double y) override;
};

// sinc(pi d) windowed by sinc(pi d / r).
class SincLanczosFilter : public DiscSupportFilter {
public:
    SincLanczosFilter() : DiscSupportFilter(1.5f) {}
    float getWeight(double x, double y) override;
};

// The Mitchell-Netravali cubic in t = 2d/r, six times the published weights (no 1/6).
class MitchellNetravaliFilter : public DiscSupportFilter {
public:
    MitchellNetravaliFilter() : DiscSupportFilter(2.0f) {}
    float getWeight(double x, double y) override;

    static constexpr float defaultShape = 1.0f / 3.0f;

    // Sets B and C; a value that is not finite takes the default, as it would make every
    // weight NaN.
    void setShape(float blur, float ringing);

    float B = defaultShape;  // blur
    float C = defaultShape;  // ringing
};

}  // namespace QUtils
