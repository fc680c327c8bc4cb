/*
 * Wraps another sampler and forwards calls to it, tilting normals by a stored bump vector. setup
 * comes first, then getBRDF, which picks the wrapped sampler's BRDF for one side and keeps it in
 * currentBRDF. The shading calls go to that pointer and give a neutral or base-class answer while
 * it is null. traceForward also moves the shading point for the duration of the inner call and
 * then restores the context.
 */
#include "materials/brdfs/darktree/BumpBRDFSampler.h"

#include <cmath>

#include "qutils/MaterialSettings.h"
#include "qutils/QuilContext.h"

namespace QUtils {

namespace {

// normalize(v) when longer than 1e-12, else v.
Vector unitOrSame(const Vector& v) {
    const float len = v.length();
    return len > 1e-12f ? v / len : v;
}

double det3(const Vector& a, const Vector& b, const Vector& c) {
    // Converting to double keeps small determinants of nearly coplanar axes meaningful for the
    // caller's 1e-12 test.
    const double bx = b.x, by = b.y, bz = b.z, cx = c.x, cy = c.y, cz = c.z;
    return a.x * (by * cz - bz * cy) + a.y * (bz * cx - bx * cz) + a.z * (bx * cy - by * cx);
}

// Lets traceForward skip the work of computing a value that no channel would receive.
bool wantsChannel(const QuilContext& sc, int alias) {
    const MaterialSettings* settings = sc.channelWriter ? getMaterialSettings(sc) : nullptr;
    return settings && settings->findChannel(alias) >= 0;
}

}  // namespace

// Stores the wrapped pointer without taking ownership. Clearing currentBRDF matters for a reused
// wrapper: it would otherwise keep the BRDF of an earlier hit until getBRDF is called.
void BumpBRDFSampler::setup(BSDFSampler* wrapped, const Vector& bump, const Vector& offset, int sideFlag) {
    wrappedBSDF = wrapped;
    bumpVector = bump;
    bumpOffset = offset;
    initSideFlag = sideFlag;
    currentBRDF = nullptr;
}

Vector BumpBRDFSampler::rotate(const QuilContext& sc, const Vector& n) const {
    const Vector v = sc.backSide ? -bumpVector : bumpVector;
    // The cross product is perpendicular to n, so the sum is at least as long as n; it is scaled
    // back to n's length.
    const Vector rotated = n + cross(n, v);
    const float len = rotated.length();
    return len > 1e-6f ? rotated * (n.length() / len) : n;
}

// Expresses the context's bumped normal in the axes of the two surface tangents and the direction
// back along the ray.
Vector BumpBRDFSampler::bumpNormalValue(const QuilContext& sc) {
    const Vector t1 = unitOrSame(sc.surfaceTangent1 + sc.surfaceTangentOffset1);
    const Vector t2 = unitOrSame(sc.surfaceTangent2 + sc.surfaceTangentOffset2);
    const Vector v = -sc.rayDir;
    const Vector& n = sc.bumpedNormal;
    const double det = det3(t1, t2, v);
    // The axes are nearly coplanar, as when the ray grazes the surface, and the division below
    // would blow up.
    if (std::fabs(det) < double(1e-12f)) return Vector(0.0f, 0.0f, 1.0f);
    // Cramer's rule for n = x t1 + y t2 + z v: each coordinate puts n in place of its axis. With
    // the unit axes as t1, t2 and v, n = (0, 0.6, 0.8) comes back unchanged.
    const Vector solved(float(det3(n, t2, v) / det), float(det3(t1, n, v) / det), float(det3(t1, t2, n) / det));
    return unitOrSame(solved);
}

Color BumpBRDFSampler::getDiffuseColor(Color& light) {
    return currentBRDF ? currentBRDF->getDiffuseColor(light) : BRDFSampler::getDiffuseColor(light);
}

Vector BumpBRDFSampler::getDiffuseNormal(const QuilContext& sc) {
    return rotate(sc, currentBRDF ? currentBRDF->getDiffuseNormal(sc) : BRDFSampler::getDiffuseNormal(sc));
}

Color BumpBRDFSampler::getLightMult(Color& light) {
    return currentBRDF ? currentBRDF->getLightMult(light) : BRDFSampler::getLightMult(light);
}

Color BumpBRDFSampler::eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor,
                            float probLight, int flags) {
    return currentBRDF ? currentBRDF->eval(sc, dir, lightColor, rawColor, probLight, flags) : Color();
}

void BumpBRDFSampler::multiplyLight(float factor) {
    if (currentBRDF) currentBRDF->multiplyLight(factor);
}

void BumpBRDFSampler::lightFinished(int lightIndex) {
    if (currentBRDF) currentBRDF->lightFinished(lightIndex);
}

int BumpBRDFSampler::useIrradianceMap() { return currentBRDF ? currentBRDF->useIrradianceMap() : 1; }

void BumpBRDFSampler::traceForward(QuilContext& sc, int doDiffuse) {
    if (!currentBRDF) return;
    const Vector savedNormal = sc.bumpedNormal;
    const TracePoint savedPoint = sc.shadePoint;
    sc.bumpedNormal = rotate(sc, savedNormal);
    // The offset belongs to the side that setup was given; for a context on the other side it is
    // applied in reverse.
    sc.shadePoint = savedPoint + (sc.transmissionSide == initSideFlag ? bumpOffset : -bumpOffset);
    currentBRDF->traceForward(sc, doDiffuse);
    // Has to come before the normal is restored, because bumpNormalValue reads the turned one from
    // the context.
    if (wantsChannel(sc, bumpNormalAlias)) {
        const Vector value = bumpNormalValue(sc);
        writeChannelByAlias(sc, bumpNormalAlias, Color(value.x, value.y, value.z));
    }
    sc.bumpedNormal = savedNormal;
    sc.shadePoint = savedPoint;
}

int BumpBRDFSampler::getNumSamples(const QuilContext& sc, int kind) {
    return currentBRDF ? currentBRDF->getNumSamples(sc, kind) : 0;
}

Color BumpBRDFSampler::getTransparency(const QuilContext& sc) {
    return currentBRDF ? currentBRDF->getTransparency(sc) : Color();
}

QuilContext* BumpBRDFSampler::getNewContext(QuilContext& sc, int& out, int wanted) {
    return currentBRDF ? currentBRDF->getNewContext(sc, out, wanted) : nullptr;
}

float BumpBRDFSampler::setupContext(const QuilContext& sc, QuilContext& newContext, float u, int index) {
    return currentBRDF ? currentBRDF->setupContext(sc, newContext, u, index) : 0.0f;
}

int BumpBRDFSampler::getNumSubBRDFs() { return currentBRDF ? currentBRDF->getNumSubBRDFs() : 0; }

BRDFSampler* BumpBRDFSampler::getSubBRDF(int index, Color& weight) {
    return currentBRDF ? currentBRDF->getSubBRDF(index, weight) : nullptr;
}

// Returns this wrapper, not the inner BRDF, so that later calls pass through the bump. One side is
// held at a time, and a call for the other side replaces it. Null means the wrapped sampler has
// nothing for this side.
BRDFSampler* BumpBRDFSampler::getBRDF(int side) {
    currentBRDF = wrappedBSDF ? wrappedBSDF->getBRDF(side) : nullptr;
    return currentBRDF ? this : nullptr;
}

// Asks the wrapped sampler directly, so it does not depend on getBRDF having been called.
QuilVolume* BumpBRDFSampler::getVolume(const QuilContext& sc) {
    return wrappedBSDF ? wrappedBSDF->getVolume(sc) : nullptr;
}

}  // namespace QUtils
