// The mesh light's per-sample operations: point picking, sample records, the density of a ray
// that hit the light, the surface colour, the cut-off, photons and the GPU record.
#include <cmath>

#include "lights/area/common/EmittedTexel.h"
#include "lights/area/mesh/MeshLight.h"
#include "lights/point/common/PointLightMath.h"
#include "lights/point/common/RTLightRecords.h"
#include "qutils/QuilContext.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

namespace {

constexpr double PI_D = 3.14159265358979323846;
constexpr float PI_F = 3.14159265f;

// Unit normal following the winding v0, v1, v2, worked out in double so that small triangles keep
// their precision.
Vector crossNormal(const Vector& v0, const Vector& v1, const Vector& v2) {
    const double ax = double(v1.x) - v0.x, ay = double(v1.y) - v0.y, az = double(v1.z) - v0.z;
    const double bx = double(v2.x) - v0.x, by = double(v2.y) - v0.y, bz = double(v2.z) - v0.z;
    const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    // The length is twice the triangle's area, so areas up to 5e-7 give the default Vector;
    // written negated, the test also catches NaN.
    if (!(len > 1e-6))
        return Vector();
    return Vector(float(nx / len), float(ny / len), float(nz / len));
}

}  // namespace

// Gives the lower time sample h and the weight w of sample h + 1. Callers index timeSamples with h
// directly, so they must rule out an empty list first.
void MeshLight::sampleAt(double t, int& h, float& w) const {
    const int n = int(timeSamples.size());
    if (n < 2) {
        h = 0;
        w = 0.0f;
        return;
    }
    motionSegment(n, t, h, w);
}

// Rules 5.1 to 5.6: the face by area, the point by the rest of u and by v, the vertices blended
// between time samples, the face normal and the colour there.
bool MeshLight::pickPoint(const QuilContext* sc, double t, float u, float v, int thread, LightPoint& out) {
    if (timeSamples.empty())
        return false;
    int h;
    float w;
    sampleAt(t, h, w);
    const MeshLightAtTime& s = *timeSamples[size_t(h)];
    int face;
    double g;
    if (!s.pickFace(u, face, g))
        return false;
    // The square root spreads points evenly over the triangle; using v itself would crowd them
    // towards v2. For g = 0.5 and v = 0.25, sv is 0.5 and the weights are 0.25, 0.25 and 0.5,
    // which sum to 1.
    const float sv = std::sqrt(v);
    const Vector bary(float((1.0 - g) * sv), float(g * sv), 1.0f - sv);
    Vector v0, v1, v2;
    s.corners(face, v0, v1, v2);
    // The face index picked in sample h is reused in sample h + 1, so blending needs both samples
    // to number their faces alike.
    if (w != 0.0f && interpolates(h)) {
        Vector n0, n1, n2;
        timeSamples[size_t(h + 1)]->corners(face, n0, n1, n2);
        v0 = v0 * (1.0f - w) + n0 * w;
        v1 = v1 * (1.0f - w) + n1 * w;
        v2 = v2 * (1.0f - w) + n2 * w;
    }
    out.point = v0 * bary.x + v1 * bary.y + v2 * bary.z;
    out.normal = crossNormal(v0, v1, v2);
    // The area is that of sample h, whose CDF picked the face, even when the corners are blended.
    out.area = s.totalArea;
    // While the caches are being built this flag is 0, so the texture is evaluated directly
    // instead of being read from a cache that is not ready.
    if (textureCacheInUse)
        out.color = getCachedTexColor(t, u, v);
    else if (textured())
        out.color = getTexColor(t, face, bary, thread);
    else
        out.color = plainColor(sc, t);
    return true;
}

bool MeshLight::samplePoint(const QuilContext& sc, const Vector& origin, float u, float v, AreaLightSample& s) {
    LightPoint lp;
    if (!pickPoint(&sc, sc.motionTime, u, v, sc.threadIndex, lp))
        return false;
    const Vector D = lp.point - origin;
    const double d = std::sqrt(double(D.x) * D.x + double(D.y) * D.y + double(D.z) * D.z);
    const Vector dir(float(D.x / d), float(D.y / d), float(D.z / d));
    const double cosine = double(sc.geomNormal.x) * dir.x + double(sc.geomNormal.y) * dir.y +
                          double(sc.geomNormal.z) * dir.z;
    // A light point that coincides with origin makes d zero and the direction NaN; this test drops
    // it before it reaches the colour.
    if (!std::isfinite(cosine))
        return false;
    if (bumpedBelowSurfaceCheck ? dot(sc.bumpedNormal, dir) < 1e-6f : cosine < 1e-6)
        return false;
    // Cosine on the light's side, positive when the face normal points towards the shading point.
    // A double-sided light uses its magnitude.
    float r = -dot(lp.normal, dir);
    if (r < 1e-6f) {
        if (!doubleSided)
            return false;
        r = -r;
    }
    // C is cosine times area over squared distance. With r = 1, d = 2 and an area of 4, C is 1,
    // the density 2 pi (about 6.28) and the decay factor 1 / pi. A tiny C gets 1e18 instead of a
    // division by nearly zero.
    const double C = double(r) / (d * d) * lp.area;
    s.density = C > 1e-6 ? float(2.0 * PI_D / C) : 1e18f;
    Color c = lp.color.color;
    if (!noDecay)
        c *= float(C / PI_D);
    // This cosine comes on top of the one inside C: at r = 0.5 the colour is halved once more.
    if (!ignoreLightNormals)
        c *= std::fabs(r);
    s.vector = D;
    s.dir = dir;
    s.color = c;
    s.cosine = float(cosine);
    s.point = lp.point;
    s.normal = lp.normal;
    return true;
}

// The colour a cache stores for (u, v). A thread number without a context passes null to
// pickPoint, and a failed pick gives opaque black.
AColor MeshLight::textureAtSample(double t, float u, float v, int thread) {
    LightPoint lp;
    const QuilContext* own = thread >= 0 && thread < int(threadContexts.size()) ? threadContexts[size_t(thread)] : nullptr;
    if (!pickPoint(own, t, u, v, thread, lp))
        return AColor(Color(), 1.0f);
    return AColor(lp.color.color, 1.0f - (1.0f - lp.color.alpha));
}

// The density with which this light's samples reach the hit of a ray: 2 pi d^2 / (cos * area).
float MeshLight::getSolidAngleFactor(const QuilContext& sc) {
    if (timeSamples.empty())
        return 1e18f;
    int h;
    float w;
    sampleAt(sc.motionTime, h, w);
    const Vector D = (sc.shadePoint - sc.rayOrigin).toVector();
    const float d2 = D.lengthSqr();
    const Vector dir = D / std::sqrt(d2);
    // Has to stay the same formula as in samplePoint, since the two densities are weighed against
    // each other; here the hit's bumped normal takes the place of the face normal.
    float l = -dot(sc.bumpedNormal, dir);
    if (l < 0.0f) {
        // The back of a single-sided light is a place samplePoint never returns, so it gets the
        // same 1e18 as a vanishing C.
        if (!doubleSided)
            return 1e18f;
        l = -l;
    }
    const double C = double(l) / double(d2) * timeSamples[size_t(h)]->totalArea;
    return C > 1e-6 ? float(2.0 * PI_D / C) : 1e18f;
}

void MeshLight::getNormal(Vector& n, const QuilContext& sc) {
    n = normalize(cross(sc.hitTriangleEdge1, sc.hitTriangleEdge2));
}

void MeshLight::getEmittedColor(Color& c, QuilContext& sc, Color& transparency) {
    if (tex && useTex) {
        const AColor t = tex->getTexColor(sc);
        // An alpha of 0.25 gives a transparency of 0.75. The clamp keeps alphas outside 0 to 1 in
        // range, and a NaN alpha ends up opaque because fmax drops the NaN.
        const float tau = std::fmin(1.0f, std::fmax(0.0f, 1.0f - t.alpha));
        transparency = Color(tau, tau, tau);
        // Emitted under the rule the caches' texels follow: a bad component emits nothing.
        c = emittedTexel(t.color) * intensityAt(sc.motionTime);
        return;
    }
    transparency = Color();
    c = colorBeforeShadow(sc, intensityMult);
}

// The light's reach for the expected brightness x: R^2 = x A / (pi threshold), widened by how
// far the mesh moves beyond the light's translation between time samples; the light-face tree
// of the lower time sample answers whether any face lies within it.
bool MeshLight::isCutOff(const QuilContext& sc, float x) {
    // Zero or less turns the cut-off off and also keeps the division by the threshold below valid.
    if (cutoffThreshold <= 0.0f)
        return false;
    if (timeSamples.empty())
        return true;
    int h;
    float w;
    sampleAt(sc.motionTime, h, w);
    TracePoint p = sc.shadePoint;
    double reach = 0.0;
    if (timeSamples.size() > 1 && motionSamples >= 2 && h + 1 < motionSamples) {
        // The tree stands still at sample h, so the point is moved back by the light's translation
        // instead. If the light travels 4 units between samples and w is 0.25, the point shifts by
        // 1 the other way.
        p = p - (sampleTransforms[h + 1].offs - sampleTransforms[h].offs) * double(w);
        reach = double(w) * sampleMovement[size_t(h)];
    }
    const MeshLightAtTime& s = *timeSamples[size_t(h)];
    // With x = 0.04, a threshold of 0.01 and an area of pi, r2 is 4 and the reach 2.
    const double r2 = double(x) * s.totalArea / (PI_D * double(cutoffThreshold));
    const double r = std::sqrt(std::fmax(0.0, r2)) + reach;
    return !s.anyFaceWithin(p.toVector(), reach > 0.0 ? r * r : r2);
}

void MeshLight::getLightAt(Color& result, QuilContext& sc, BRDFSampler& brdf, int) {
    result = Color();
    if (!instance)
        return;
    MeshLightPhotoSampler sampler;
    sampler.meshLight = this;
    PhotoAreaLight::getLightAt(result, sc, brdf, sc.irradianceSample, sampler);
}

// Returns null when the pool has nothing to give. Otherwise the sampler belongs to the pool of
// sc.threadIndex and goes back through deleteAdaptiveSampler on the same thread index.
PhotoAreaLightSampler* MeshLight::newAdaptiveSampler(QuilContext& sc) {
    PoolElement<MeshLightPhotoSampler>* s = photoSamplerPools.take(sc.threadIndex);
    if (s)
        s->meshLight = this;
    return s;
}

void MeshLight::deleteAdaptiveSampler(QuilContext& sc, PhotoAreaLightSampler* sampler) {
    if (!sampler)
        return;
    // The two casts undo the conversion to the base class made in newAdaptiveSampler, so a sampler
    // from anywhere else, such as the stack one in getLightAt, must not be passed here.
    photoSamplerPools.giveBack(sc.threadIndex, static_cast<PoolElement<MeshLightPhotoSampler>*>(
                                                   static_cast<MeshLightPhotoSampler*>(sampler)));
}

// Returns 0 on each path; the result is left in sc as the ray, the photon power and the active
// mark.
int MeshLight::emitPhoton(QuilContext& sc, float weight) {
    if (!enabled)
        return 0;
    const float m = ((sc.rayFlags & QuilContext::RAY_DIFFUSE_PHOTON) ? diffuseMult : causticMult) * weight;
    // The draws happen in this order: two values for the point, two for the direction, then one
    // for the time if motion blur is on. Reordering them changes which sample dimension drives
    // what.
    const float u0 = sc.getDMCValue(), u1 = sc.getDMCValue(), u2 = sc.getDMCValue(), u3 = sc.getDMCValue();
    const double t = motionBlurOn ? photonTime(double(sc.getDMCValue()), shutterEfficiency) : 0.0;
    LightPoint lp;
    if (!pickPoint(&sc, t, u0, u1, sc.threadIndex, lp)) {
        sc.photonPower = Color();
        return 0;
    }
    Vector U, V;
    directionFrame(lp.normal, U, V);
    const float phi = TWO_PI_F * u3;
    // Cosine-weighted direction about the normal: u2 = 0.25 gives 0.5 along the normal and 0.866
    // sideways, whose squares sum to 1.
    const float side = std::sqrt(1.0f - u2);
    const Vector dir = lp.normal * std::sqrt(u2) + U * (std::cos(phi) * side) + V * (std::sin(phi) * side);
    sc.setRay(TracePoint(lp.point), dir, t, 0.0, 1e18, Color(1.0f, 1.0f, 1.0f));
    sc.photonPower = lp.color.color * m * float(0.5 * lp.area / PI_D);
    if (sc.rayFlags & QuilContext::RAY_PHOTON_ORIGIN) {
        sc.emissionWeight = sc.emissionSolidAngle = 0.0f;
        float c0 = dot(lp.normal, dir);
        if (!doubleSided && c0 < 0.0f) {
            sc.originNormal = Vector();
        } else {
            c0 = std::fabs(c0);
            // Points are picked evenly by area, so an area of 4 gives 0.25. The next value is the
            // cosine density c0 / pi times 2 pi, the scaling the light sample density also
            // carries.
            sc.emissionWeight = float(1.0 / lp.area);
            sc.emissionSolidAngle = 2.0f * c0;
            sc.originNormal = lp.normal;
        }
    }
    markActive(sc, 1);
    return 0;
}

float MeshLight::getPowerNormalization(int useTime, double time) {
    if (timeSamples.empty())
        return 0.0f;
    const int i = useTime ? sampleAtTime(time) : 0;
    const float p = float(timeSamples[size_t(i)]->totalArea * PI_F);
    return doubleSided ? 2.0f * p : p;
}

// The time sample taken at an absolute time of the frame's blur interval.
int MeshLight::sampleAtTime(double absoluteTime) const {
    const int n = int(timeSamples.size());
    if (n < 2 || !(blurEnd > blurStart))
        return 0;
    // Rounds to the nearest sample: with 3 samples over 10 to 20, time 14 gives f = 0.8 and sample
    // 1.
    const double f = (absoluteTime - blurStart) / (blurEnd - blurStart) * double(n - 1);
    const double i = std::floor(f + 0.5);
    // Clamping happens before the conversion to int, and the negated test sends NaN to 0 as well.
    return !(i >= 0.0) ? 0 : (i > double(n - 1) ? n - 1 : int(i));
}

// Null when the light has no time samples; otherwise the record is released through
// freeRTLightData. Fields are written one after another, so their order is part of the layout.
RTLightRecord* MeshLight::getRTLightData() {
    if (timeSamples.empty())
        return nullptr;
    RTLightRecord* record = newRTLightRecord(64, 44);
    RTLightWriter out(record, 2);  // the word at offset 4 stays 0
    out.putVector(transform.offs.toVector());
    out.putColor(color);
    out.putFloat(shadowBias);
    out.putFloat(0.0f);
    out.putFloat(invisible ? 1.0f : 0.0f);
    return record;
}

void MeshLight::freeRTLightData(RTLightRecord* record) { freeRTLightRecord(record); }

}  // namespace QUtils
