/*
 * Computes a sample's weight from its x, y offset. The round kernels take the squared distance,
 * let outside() turn away offsets beyond the radius or a radius of 0, and only then divide by the
 * radius; the box compares x and y directly.
 */
#include "cameras/filters/ImageFilters.h"

#include <cmath>

namespace QUtils {

namespace {

double squaredDistance(double x, double y) { return x * x + y * y; }

// sin(a)/a, 1 near a = 0 where the quotient loses its digits.
double sinc(double a) { return a > 1e-6 ? std::sin(a) / a : 1.0; }

}  // namespace

float BoxFilter::getWeight(double x, double y) {
    const double r = radius;
    // At radius 0 no x is both >= 0 and < 0, so the weight is 0 without a test of its own.
    return -r <= x && x < r && -r <= y && y < r ? 1.0f : 0.0f;
}

float DiscFilter::getWeight(double x, double y) { return outside(squaredDistance(x, y)) ? 0.0f : 1.0f; }

float TriangleFilter::getWeight(double x, double y) {
    const double d2 = squaredDistance(x, y);
    if (outside(d2)) return 0.0f;
    return float(1.0 - std::sqrt(d2) / radius);
}

float LanczosFilter::getWeight(double x, double y) {
    const double d2 = squaredDistance(x, y);
    if (outside(d2)) return 0.0f;
    return float(sinc(filterPi * std::sqrt(d2) / radius));
}

float SincLanczosFilter::getWeight(double x, double y) {
    const double d2 = squaredDistance(x, y);
    if (outside(d2)) return 0.0f;
    const double a = filterPi * std::sqrt(d2);
    return float(sinc(a) * sinc(a / radius));
}

void MitchellNetravaliFilter::setShape(float blur, float ringing) {
    B = std::isfinite(blur) ? blur : defaultShape;
    C = std::isfinite(ringing) ? ringing : defaultShape;
}

float MitchellNetravaliFilter::getWeight(double x, double y) {
    const double d2 = squaredDistance(x, y);
    if (outside(d2)) return 0.0f;
    const double t = 2.0 * std::sqrt(d2) / radius;
    const double b = B, c = C;
    // With B = C = 1/3 this is (7t - 12)t^2 + 16/3, so t = 0.5 gives 0.875 - 3 + 5.333 = 3.208.
    if (t < 1.0) return float(((12.0 - 9.0 * b - 6.0 * c) * t + (-18.0 + 12.0 * b + 6.0 * c)) * t * t + (6.0 - 2.0 * b));
    // Both cubic pieces equal B at t = 1, so the weight has no step there.
    if (t <= 2.0)
        return float((((-b - 6.0 * c) * t + (6.0 * b + 30.0 * c)) * t + (-12.0 * b - 48.0 * c)) * t + (8.0 * b + 24.0 * c));
    return 0.0f;
}

}  // namespace QUtils
