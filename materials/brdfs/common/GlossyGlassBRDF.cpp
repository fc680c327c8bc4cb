/*
 * Samples refraction through a rough surface, optionally split by wavelength. Once the depth-limit
 * test declines, a hit goes to the interpolation map, the dispersive integration or the plain
 * sampling loop. A context is spawned by getNewContext and its samples are aimed by setupContext;
 * the spawning must come first, because it sets the refracted direction, the internal reflection
 * mark and the frames that the samples read.
 */
#include "materials/brdfs/common/GlossyGlassBRDF.h"

#include <cmath>

#include "geometry/hair/OrthonormalBasis.h"
#include "materials/brdfs/common/BRDFIntegrator.h"
#include "materials/brdfs/common/GlossyIrrIntegrator.h"
#include "materials/main/core/Dispersion.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/Fragment.h"
#include "qutils/QuilContext.h"

namespace QUtils {

namespace {

constexpr int irradiancePrepass = 3;
// The lobe that dispersion samples in place of a sharp one: glossiness 0.9999.
const float dispersionSharpExponent = float(1.0 / std::pow(0.0001, 3.5) - 1.0);

// The lobe direction at u (cos^(e+1) theta) and the child's azimuth value in frame f.
Vector lobeDirection(const Vector f[3], float e, float u, const QuilContext& child) {
    // Higher exponents pull the direction towards the axis: u = 0.25 gives a cosine of 0.25 at e =
    // 0 and 0.5 at e = 1. An e of -1 would divide by zero, so callers replace the sharp marker or
    // branch away before this.
    const float cosTheta = std::pow(u, 1.0f / (e + 1.0f));
    return lobeVector(f[0], f[1], f[2], cosTheta, BRDFSampler::getDMCParam(child, 1));
}

}  // namespace

float GlossyGlassBRDF::exponentFromGlossiness(float g) { return g > 0.9999f ? -1.0f : phongExponent(g); }

void GlossyGlassBRDF::setDispersion(int on, float value) {
    abbe = on ? value : -1.0f;
    dispersionOn = abbe >= 0.0f ? 1 : 0;
}

int GlossyGlassBRDF::getNumSamples(const QuilContext& sc, int) {
    if (internalReflection) return 0;
    // Asked before the sharp and caustic tests, so a sharp lobe still gets samples to spread over
    // the wavelengths.
    if (dispersionOn) return numSamples;
    if ((sc.rayFlags & QuilContext::RAY_CAUSTICS) || exponent < 0.0f) return 0;
    // The map ranks before the ray type, so it gets its samples on rays of type 3 too.
    if (interpMap) return numSamples;
    return sc.rayType == irradiancePrepass ? 0 : numSamples;
}

QuilContext* GlossyGlassBRDF::getNewContext(QuilContext& sc, int& out, int wanted) {
    QuilContext* child = GlassBRDFBase::getNewContext(sc, out, wanted);
    if (!child) return nullptr;
    normalFrame[2] = outwardNormal(sc);
    makeOrthonormalBasis(normalFrame[2], normalFrame[0], normalFrame[1]);
    viewFrame[2] = sc.rayDir;
    makeOrthonormalBasis(viewFrame[2], viewFrame[0], viewFrame[1]);
    return child;
}

float GlossyGlassBRDF::setupContext(const QuilContext& sc, QuilContext& child, float u, int) {
    if ((exponent < 0.0f && !dispersionOn) || internalReflection) {
        aimChild(sc, child, refractDir, refractDirDx, refractDirDy);
        return 1.0f;
    }
    if (dispersionOn) return sampleDispersion(sc, child, u);
    child.rayFlags |= QuilContext::RAY_GLOSSY;
    // At an index near 1 a tilted micro-normal would hardly bend the ray, so the blur is taken
    // around the ray direction itself.
    if (std::fabs(ior - 1.0f) <= 0.001f) {
        aimChild(sc, child, lobeDirection(viewFrame, exponent, u, child), sc.dDdx, sc.dDdy);
        return 1.0f;
    }
    Vector dir = sc.rayDir;
    if (sc.rayDepth < maxDepth) {
        unsigned char tir = 0;
        getRefractDir(dir, sc.rayDir, lobeDirection(normalFrame, exponent, u, child), ior, tir);
        // A tilted micro-normal can reflect totally although the shading normal did not; weight 0
        // drops the sample.
        if (tir) return 0.0f;
    }
    aimChild(sc, child, dir, refractDirDx, refractDirDy);
    return 1.0f;
}

float GlossyGlassBRDF::sampleDispersion(const QuilContext& sc, QuilContext& child, float u) {
    const Vector m = lobeDirection(normalFrame, exponent < 0.0f ? dispersionSharpExponent : exponent, u, child);
    // A wavelength of 0 means none is chosen yet; a ray that already has one keeps it and skips
    // the colour weight below.
    const bool choose = sc.wavelength == 0.0f;
    const float lambda =
        choose ? dispersionWavelengthStart + dispersionWavelengthSpan * getDMCParam(child, 2) : sc.wavelength;
    Vector dir;
    unsigned char tir = 0;
    getRefractDir(dir, sc.rayDir, m, getDispersionIOR(lambda, ior, abbe), tir);
    if (tir) return 0.0f;
    // The direction must leave on the side the transmission-side flag selects.
    const double side = preciseDot(dir, sc.backSide ? -sc.geomNormal : sc.geomNormal);
    if (sideFlag ? side < 0.0 : side > 0.0) return 0.0f;
    if (choose) {
        const Color weight = dispersionWeight(lambda);
        child.wavelength = lambda;
        // Both weights start from the hit's values rather than the child's, because the same child
        // is aimed again for each sample and the factors would otherwise pile up.
        child.spawnWeight = filterColor * weight;
        child.rayWeight = sc.rayWeight * weight;
    }
    aimChild(sc, child, dir, refractDirDx, refractDirDy);
    return 1.0f;
}

void GlossyGlassBRDF::traceForward(QuilContext& sc, int doDiffuse) {
    if (traceMaxDepth(sc)) return;
    if (interpMap) {
        GlossyIrrIntegrator integrator(*this, doDiffuse, filterColor, getNumSamples(sc, doDiffuse));
        const Color traced = interpMap->lookup(sc, integrator, exponent, filterColor, 0);
        writeResult(sc, traced * filterColor, traced);
        return;
    }
    if (dispersionOn) {
        traceDispersion(sc, doDiffuse);
        return;
    }
    BRDFSampler::traceForward(sc, doDiffuse);
}

void GlossyGlassBRDF::traceDispersion(QuilContext& sc, int doDiffuse) {
    int handle = 0;
    QuilContext* child = getNewContext(sc, handle, doDiffuse);
    if (!child) {
        setExitResult(sc, Color());
        return;
    }
    const bool gather = (child->resultOptions & QuilContext::RESULT_ALPHA) && sc.fragments;
    if (gather) {
        // Cleared before the integrator, which is handed sc to gather into; black with full
        // transparency is the empty start.
        const Color white(1.0f, 1.0f, 1.0f);
        sc.mtlResult.color = sc.mtlResult.alpha = Color();
        sc.mtlResult.transparency = sc.mtlResult.alphaTransparency = white;
        if (sc.fragment) sc.fragment->reset(1.0f);
    }
    BRDFIntegrator integrator(*this, doDiffuse, filterColor, gather ? &sc : nullptr);
    Color total;
    // getNumSamples has to follow getNewContext, since it reads the internalReflection set there.
    DMCSampler::integrate(total, integrator, sc, *child, getNumSamples(sc, doDiffuse), handle);
    if (gather) {
        scaleResult(sc.mtlResult, child->spawnWeight);
        if (sc.fragment) sc.fragment->scale(child->spawnWeight);
    }
    const Color colour = adjustTracedColor(sc, integrator.rawSum);
    writeResult(sc, colour * filterColor, colour);
    // Comes after writeResult, which stores an alpha derived from the transparency alone.
    sc.mtlResult.alpha = getAlphaContribution(sc, integrator.alphaSum);
    sc.releaseContext(child);
}

}  // namespace QUtils
