#include "materials/brdfs/sampled/PhongLobeFit.h"

#include <algorithm>
#include <cmath>

#include "materials/brdfs/sampled/SampledMath.h"

namespace QUtils {

namespace {

using sampled::twoPi;
constexpr int fitSamples = 200;
constexpr float identityFrameCosine = 0.999999f;

// The view's tangent frame: identity for a view (nearly) along the normal, else the
// directions towards and across the view's azimuth.
void viewFrame(const Vector& v, bool alongNormal, Vector& t1, Vector& t2) {
    if (alongNormal) {
        t1 = Vector(1.0f, 0.0f, 0.0f);
        t2 = Vector(0.0f, 1.0f, 0.0f);
        return;
    }
    t1 = normalize(Vector(v.x, v.y, 0.0f));
    t2 = normalize(Vector(v.y, -v.x, 0.0f));
}

// atan2(y, x) / 2 pi in 0..1.
double unitAzimuth(double y, double x) {
    double a = std::atan2(y, x) / 3.141592653589793 * 0.5;
    return a < 0.0 ? a + 1.0 : a;
}

// The cosine of fit sample i, between 1 and 1 - sin(pi/4).
float fitCosine(int i) { return 1.0f - (float(i) + 0.5f) / float(fitSamples) * std::sin(0.78539819f); }

// The squared error of a^(e - 1) against the normalised values over the fit samples.
double squaredError(const float* values, float largest, float e) {
    double sum = 0.0;
    for (int i = 0; i < fitSamples; ++i) {
        const double d = double(std::pow(fitCosine(i), e - 1.0f)) - values[i] / largest;
        sum += d * d;
    }
    return sum;
}

}  // namespace

void PhongLobeFit::fitExponent() {
    float values[fitSamples];
    float largest = 0.0f;
    const Vector v(0.0f, 0.0f, 1.0f);
    for (int i = fitSamples - 1; i >= 0; --i) {
        const float a = fitCosine(i);
        const Vector h(std::sqrt(1.0f - a * a), 0.0f, a);
        const Vector l = h * (2.0f * dot(v, h)) - v;
        values[i] = table->lookup(l, v).maxComponent();
        largest = std::max(largest, values[i]);
    }
    exponent = 20.0f;
    // Nothing to fit against; the values normalised by 0 would be 0/0.
    if (!(largest > 0.0f) || !std::isfinite(largest)) return;

    for (int step = 0; step < 15; ++step) {
        double g = 0.0, q = 0.0;
        for (int i = 0; i < fitSamples; ++i) {
            const float a = fitCosine(i);
            const float f = std::pow(a, exponent - 1.0f);
            const float l = values[i] / largest;
            const double fPrime = std::log(double(a)) * f;
            g += 2.0 * fPrime * (f - l);
            q += 2.0 * (fPrime * fPrime + double(f - l) * std::log(a) * fPrime);
        }
        if (std::fabs(float(q)) < 1e-12f) return;
        // A plain Newton step runs away from lobes much broader than the start (the error is
        // not convex there): where the curvature is not positive, move by half the exponent
        // downhill instead, and halve any step that would not lower the error.
        double change = q > 0.0 ? g / q : std::copysign(0.5 * exponent, g);
        const double before = squaredError(values, largest, exponent);
        int halvings = 0;
        while (double(exponent) - change < 0.0 ||
               squaredError(values, largest, float(double(exponent) - change)) > before) {
            if (++halvings > 40) return;
            change *= 0.5;
        }
        exponent = float(double(exponent) - change);
    }
}

Vector PhongLobeFit::warpedLight(float uh, float vh, float uo, float vo, Vector& view, double& lDotH) const {
    const float sinTheta = std::sqrt(std::max(0.0f, 1.0f - uo * uo));
    const float phi = twoPi * vo;
    view = Vector(sinTheta * std::cos(phi), sinTheta * std::sin(phi), uo);
    Vector t1, t2;
    viewFrame(view, uo >= identityFrameCosine, t1, t2);

    const float cosAlpha = std::pow(uh, 1.0f / (exponent + 1.0f));
    const float sinAlpha = std::sqrt(std::max(0.0f, 1.0f - cosAlpha * cosAlpha));
    const float phiH = twoPi * vh;
    const Vector h = t1 * (std::cos(phiH) * sinAlpha) + t2 * (std::sin(phiH) * sinAlpha) +
                     Vector(0.0f, 0.0f, cosAlpha);
    const Vector l = -view - h * (2.0f * dot(-view, h));
    lDotH = double(l.x) * h.x + double(l.y) * h.y + double(l.z) * h.z;
    return l;
}

float PhongLobeFit::lobeDensity(float uh, double lDotH) const {
    if (lDotH < 1e-8) return 0.0f;
    const float n = exponent;
    return float((n + 1.0f) * std::pow(uh, n / (n + 1.0f)) * 0.25 / lDotH);
}

bool PhongLobeFit::resampledValue(float uh, float vh, float uo, float vo, Color& value) const {
    value = Color();
    Vector view;
    double lDotH = 0.0;
    const Vector l = warpedLight(uh, vh, uo, vo, view, lDotH);
    const float p = lobeDensity(uh, lDotH);
    if (l.z < 0.0f || uo < 0.0f || !(p > 0.0f)) return false;
    const Color c = table->lookup(l, view) / p;
    if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b)) return false;
    value = c;
    return true;
}

PhongLobeFit::Params PhongLobeFit::directionToParams(const Vector& v, const Vector& l) const {
    Params p;
    p.uo = v.z;
    p.vo = unitAzimuth(v.y, v.x);
    Vector t1, t2;
    viewFrame(v, v.z > identityFrameCosine, t1, t2);

    double h[3] = {double(v.x) + l.x, double(v.y) + l.y, double(v.z) + l.z};
    const double length = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    if (length > 0.0)
        for (double& c : h) c /= length;
    const double n = exponent;
    p.uh = std::pow(h[2], n + 1.0);
    p.vh = unitAzimuth(t2.x * h[0] + t2.y * h[1] + t2.z * h[2], t1.x * h[0] + t1.y * h[1] + t1.z * h[2]);
    const double lDotH = l.x * h[0] + l.y * h[1] + l.z * h[2];
    p.p1 = lDotH < 1e-8 ? 0.0 : (n + 1.0) * std::pow(h[2], n) * 0.25 / lDotH;
    return p;
}

}  // namespace QUtils
