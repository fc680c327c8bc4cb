// Measured tables for the tests: an in-memory bitmap buffer (nearest pixel, u and v = 1 reading
// the last pixel, as the stand-in's buffer) filled from a function of the angles each pixel
// stands for, and an independent evaluation of those angles for a pair of directions.
#pragma once

#include <cmath>
#include <functional>
#include <vector>

#include "qutils/BitmapBuffer.h"

namespace sampledtest {

using QUtils::AColor;
using QUtils::Color;
using QUtils::Vector;

// The angles of a texel's centre, each as a fraction of its range: theta_h and theta_d of 90
// degrees, phi_d of 180 degrees, phi_h of 360 degrees.
struct Angles {
    double thetaH, phiD, thetaD, phiH;
};

class ImageBuffer : public QUtils::BitmapBufferInterface {
public:
    // A width x height image; pixel (x, y) of block layout (blocks x bw columns, phiHBlocks x rows).
    ImageBuffer(int width, int height) : width(width), height(height), pixels(size_t(width) * size_t(height)) {}
    // Fills the image of a table of thetaDBlocks x phiDRows from f of each texel's angles.
    void fill(int thetaDBlocks, int phiDRows, const std::function<Color(const Angles&)>& f) {
        const int bw = width / thetaDBlocks, bh = height / phiDRows;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Angles a{(x % bw + 0.5) / bw, (y % phiDRows + 0.5) / phiDRows, (x / bw + 0.5) / thetaDBlocks,
                               (y / phiDRows + 0.5) / bh};
                at(x, y) = AColor(f(a), 1.0f);
            }
    }
    AColor& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }

    PluginBase* getPlugin() override { return nullptr; }
    void getColor(AColor& result, float u, float v, int) override { result = getColorAtUV(u, v, 0); }
    void getFilteredColor(AColor& result, float u, float v, float, float, int) override { result = getColorAtUV(u, v, 0); }
    void getColorRange(AColor& min, AColor& max) override { min = max = AColor(); }
    void getSize(int& w, int& h) override {
        w = width;
        h = height;
    }
    AColor getColorAtUV(float u, float v, int) override {
        if (width <= 0 || height <= 0) return AColor();
        return at(pixel(u, width), pixel(v, height));
    }

    int width, height;
    std::vector<AColor> pixels;

private:
    static int pixel(float t, int size) {
        const float c = t > 0.0f ? std::fmin(t, 1.0f) : 0.0f;
        const int p = int(c * float(size));
        return p < size - 1 ? p : size - 1;
    }
};

// The half/difference angles of light a and view b, in double precision, as fractions of
// their ranges.
inline Angles anglesOf(const Vector& a, const Vector& b) {
    const double pi = 3.141592653589793;
    double h[3] = {double(a.x) + b.x, double(a.y) + b.y, double(a.z) + b.z};
    const double hl = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    for (double& c : h) c /= hl;
    // Tangent across the half vector's plane of incidence, and the binormal.
    double t[3] = {h[1], -h[0], 0.0};
    const double tl = std::sqrt(t[0] * t[0] + t[1] * t[1]);
    for (double& c : t) c /= tl;
    const double b2[3] = {h[1] * t[2] - h[2] * t[1], h[2] * t[0] - h[0] * t[2], h[0] * t[1] - h[1] * t[0]};
    const double bt = b.x * t[0] + b.y * t[1] + b.z * t[2];
    const double bb = b.x * b2[0] + b.y * b2[1] + b.z * b2[2];
    double phiH = std::atan2(h[1], h[0]) / (2.0 * pi);
    if (phiH < 0.0) phiH += 1.0;
    return Angles{std::acos(h[2]) / (pi / 2.0), std::fabs(std::atan2(bb, bt)) / pi,
                  std::acos(b.x * h[0] + b.y * h[1] + b.z * h[2]) / (pi / 2.0), phiH};
}

// A unit direction at polar angle theta and azimuth phi (radians).
inline Vector direction(double theta, double phi) {
    return Vector(float(std::sin(theta) * std::cos(phi)), float(std::sin(theta) * std::sin(phi)), float(std::cos(theta)));
}

}  // namespace sampledtest
