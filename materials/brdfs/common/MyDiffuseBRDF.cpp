/*
 * Evaluates light samples and aims GI rays for a diffuse surface with optional roughness. getBRDF
 * picks the side and sets the normal that eval shades with, so it has to run before eval. For GI,
 * getNewContext stores a basis in the sampler and setupContext then turns random numbers into a
 * direction in that basis. Light passed on to the layers behind is reduced by the transparency in
 * getDiffuseColor and eval.
 */
#include "materials/brdfs/common/MyDiffuseBRDF.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/hair/OrthonormalBasis.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/QuilContext.h"

namespace QUtils {

namespace {

constexpr int giSpawnKind = 2;
constexpr int giRayFlags = 0x8010;

// The Oren-Nayar factor A + B max(0, cos(dphi)) sin(alpha) tan(beta) for view and light
// directions, c being the light's cosine (already clamped to -1..1).
float orenNayarFactor(const MyDiffuseBRDF& s, const Vector& view, const Vector& dir, float c) {
    Vector v = view;
    double cr = preciseDot(s.normal, v);
    // A view direction below the surface is negated, so the cosine handed to acos is not negative
    // and thetaR stays within a right angle.
    if (cr < 0.0) {
        cr = -cr;
        v = -v;
    }
    const float crf = float(std::min(cr, 1.0));
    const float thetaI = std::acos(c), thetaR = std::acos(crf);
    const float alpha = std::max(thetaI, thetaR), beta = std::min(thetaI, thetaR);
    const Vector vp = v - s.normal * crf, dp = dir - s.normal * c;
    const float p = vp.length() * dp.length();
    // With either direction along the normal the azimuth is undefined and 1 is used; beta is then
    // about 0, so the B term vanishes anyway.
    const float cosDeltaPhi = p < 1e-6f ? 1.0f : float(preciseDot(vp, dp) / p);
    return s.orenNayarA +
           s.orenNayarB * std::max(0.0f, cosDeltaPhi) * float(std::sin(double(alpha))) * std::tan(beta);
}

}  // namespace

void MyDiffuseBRDF::setRoughness(float sigma) {
    orenNayar = sigma > 0.0f;
    if (!orenNayar) {
        orenNayarA = 1.0f;
        orenNayarB = 0.0f;
        return;
    }
    // A sigma whose square overflows takes the terms' limits (A 0.5, B 0.45) instead of inf / inf.
    const float s = std::min(sigma * sigma, std::numeric_limits<float>::max());
    // For sigma 0.3, s is 0.09, which gives A = 1 - 0.045 / 0.42 = 0.893 and B = 0.0405 / 0.18 =
    // 0.225.
    orenNayarA = 1.0f - 0.5f * s / (s + 0.33f);
    orenNayarB = 0.45f * s / (s + 0.09f);
}

Color MyDiffuseBRDF::getDiffuseColor(Color& light) {
    const Color result = light * diffuse;
    light = light * transparency;
    return result;
}

Color MyDiffuseBRDF::eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor,
                          float probLight, int flags) {
    Color result;
    if (flags & 1) {
        const float c = std::min(1.0f, std::max(-1.0f, float(preciseDot(normal, dir))));
        // k is kept in the core's density scale of 2 cos(theta) until the final factor 0.5. A
        // cosine of 0.6 gives k = 1.2 and, without roughness or weighting, 0.6 times light and
        // diffuse colour.
        float k = 2.0f * std::max(0.0f, c);
        if (orenNayar) k *= orenNayarFactor(*this, -sc.rayDir, dir, c);
        if (lightWeighting) k *= lightSampleWeight(probLight, k);
        result = lightColor * diffuse * (k * 0.5f);
    }
    lightColor = lightColor * transparency;
    rawColor = rawColor * transparency;
    return result;
}

void MyDiffuseBRDF::traceForward(QuilContext& sc, int trace) {
    sc.mtlResult.transparency = sc.mtlResult.alphaTransparency = transparency;
    sc.mtlResult.alpha = getAlphaContribution(sc, Color());
    sc.mtlResult.color = trace ? sc.evalDiffuse() * diffuse : Color();
}

QuilContext* MyDiffuseBRDF::getNewContext(QuilContext& sc, int& sequence, int wanted) {
    if (wanted == 0 || sc.backSide) return nullptr;
    const Vector& n = sc.bumpedNormal;
    QuilContext* spawned = sc.newSpawnContext(giSpawnKind, diffuse, giRayFlags, n);
    makeOrthonormalBasis(n, uAxis, vAxis);
    wAxis = n;
    spawned->rayOrigin = sc.shadePoint;
    spawned->rayStart = 0.0;
    spawned->rayEnd = 1e18;
    sequence = sequenceId;
    return spawned;
}

float MyDiffuseBRDF::setupContext(const QuilContext& sc, QuilContext& newContext, float u, int) {
    // The square root makes a uniform u cosine-distributed: u = 0.25 gives cosine 0.5 and density
    // 1.
    const float cosTheta = std::sqrt(u);
    newContext.rayProbability = 2.0f * cosTheta;
    const Vector dir = lobeVector(uAxis, vAxis, wAxis, cosTheta, getDMCParam(newContext, 1));
    if (preciseDot(dir, sc.geomNormal) < 0.0) return 0.0f;
    newContext.setRay(newContext.rayOrigin, dir, dir, newContext.rayStart, newContext.rayEnd);
    return 1.0f;
}

// Both sides are served by this same object, so a later call that succeeds replaces the normal of
// the earlier one. Side 1 is answered only for a one-sided sampler hit from behind, and side 0 in
// all other cases.
BRDFSampler* MyDiffuseBRDF::getBRDF(int side) {
    if (side == 0 && !(oneSided && backSide)) {
        normal = baseNormal;
        return this;
    }
    if (side == 1 && oneSided && backSide) {
        normal = -baseNormal;
        return this;
    }
    return nullptr;
}

}  // namespace QUtils
