// BRDFQuilMtl as the medium behind its surface: absorption with the frame's transmittance per
// unit of distance and, in translucency mode, one scattering event along the segment.
#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/hair/OrthonormalBasis.h"
#include "materials/main/plugin/BRDFQuilMtl.h"

namespace QUtils {

namespace {

const Color white(1.0f, 1.0f, 1.0f);
const Color black(0.0f, 0.0f, 0.0f);

void setResult(QuilContext& sc, const Color& color, const Color& alpha, const Color& transparency) {
    sc.mtlResult.color = color;
    sc.mtlResult.alpha = alpha;
    sc.mtlResult.transparency = sc.mtlResult.alphaTransparency = transparency;
}

// A direction of the scattering lobe around +z: backward (towards -z) for u1 within the cone
// share c, forward otherwise; k = scatter exponent + 1.
Vector scatterDirection(float u1, float u2, float c, float k) {
    const float phi = 2.0f * 3.1415927f * u2;
    // With no cone (c = 0) every sample is forward: u1 / c would be 0 / 0 at u1 = 0.
    const bool backward = c > 0.0f && c >= u1;
    const float cosTheta = backward ? std::pow(u1 / c, 1.0f / k) : std::pow((u1 - c) / (1.0f - c), 1.0f / k);
    const float sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
    const Vector forward(sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta);
    return backward ? -forward : forward;
}

}  // namespace

float BRDFQuilMtl::getIOR(QuilContext& sc) { return refract_ior ? refract_ior->getTexFloat(sc) : 1.0f; }

float BRDFQuilMtl::getMaxTransmittance(QuilContext&) {
    return std::max(fog_color.r, std::max(fog_color.g, fog_color.b));
}

void BRDFQuilMtl::absorbSegment(QuilContext& sc, double distance) {
    const float b = std::pow(float(distance), fog_bias);
    Color passed;
    for (int i = 0; i < 3; ++i) passed[i] = std::pow(fog_color[i], b);
    Color alpha;
    for (int i = 0; i < 3; ++i) alpha[i] = std::max(0.0f, 1.0f - passed[i]);
    setResult(sc, black, alpha, passed);
}

int BRDFQuilMtl::sampleSegment(QuilContext& sc) {
    const TracePoint along = sc.shadePoint - sc.rayOrigin;
    const double distance = std::sqrt(dot(along, along));
    const bool scatters = translucency != 0 && !(sc.rayFlags & QuilContext::RAY_SHADOW) && (sc.rayFlags & 0x40);
    if (!scatters) {
        absorbSegment(sc, distance);
        return 1;
    }

    const float m = getMaxTransmittance(sc);
    if (m > 0.9999f) {
        setResult(sc, black, black, white);
        return 1;
    }
    // A black fog lets nothing through: log(m) would be -inf.
    if (!(m > 0.0f)) {
        setResult(sc, black, white, black);
        return 1;
    }

    QuilContext* spawned = sc.newSpawnContext(0, white, QuilContext::RAY_FROM_MATERIAL, -sc.geomNormal);
    spawned->rayFlags &= ~0x40;
    // u in (0, 1]: log(0) would send the scattering distance to infinity.
    const float u = std::max(spawned->getDMCValue(), std::numeric_limits<float>::min());
    const float logM = std::log(m);
    const float s = std::log(u) / logM;
    if (s > distance) {
        sc.releaseContext(spawned);
        absorbSegment(sc, distance);
        return 1;
    }
    if (s > translucency_thickness) {
        sc.releaseContext(spawned);
        setResult(sc, black, white, black);
        return 1;
    }

    Color attenuation;
    for (int i = 0; i < 3; ++i)
        attenuation[i] = std::pow(fog_color[i], s) * translucency_light_mult / std::exp(logM * s);
    spawned->rayWeight *= attenuation;

    const Vector w(float(along.x / distance), float(along.y / distance), float(along.z / distance));
    const float u1 = spawned->getDMCValue();
    const float u2 = spawned->getDMCValue();
    const Vector local = scatterDirection(u1, u2, translucency_scatter_coeff, translucency_scatter_dir + 1.0f);
    Vector tu, tv;
    makeOrthonormalBasis(w, tu, tv);
    const Vector dir = tu * local.x + tv * local.y + w * local.z;

    spawned->rayOrigin = sc.rayOrigin + TracePoint(double(w.x) * s, double(w.y) * s, double(w.z) * s);
    const Color traced = spawned->traceUnitDir(dir, 0.0, 1e18) * attenuation;
    sc.releaseContext(spawned);
    setResult(sc, traced, white, black);
    return 1;
}

}  // namespace QUtils
