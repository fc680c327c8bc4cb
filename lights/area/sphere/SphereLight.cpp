/*
 * Turns a centre and a radius, fixed or keyframed over the shutter, into what the renderer asks of
 * a spherical light. prepareFrame must come first in a frame: it makes the radius usable, fills
 * the keyframes and clamps the segment count, and the rest of the light reads that state. Fewer
 * than two keyframes mean a static sphere, a difference sphereAt hides from the power, solid angle
 * and photon code. compileGeometry tessellates the same state into triangles, with a GPU mesh if
 * nothing moves.
 */
#include "lights/area/sphere/SphereLight.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "framework/plugin/PluginDesc.h"
#include "lights/point/common/PointLightMath.h"
#include "qutils/Parameters.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/SceneCollector.h"

namespace QUtils {

namespace {

constexpr float PI_F = 3.1415927f;
constexpr double PI = 3.14159265358979323846;
const Color white(1.0f, 1.0f, 1.0f);

class SphereLightParams : public PhotoAreaLightParams {
public:
    SphereLightParams() : PhotoAreaLightParams(AREA_PARAM_NO_DECAY) {
        addParamFloat("radius", 1.0f, PARAM_SINGLE);
        addParamInt("sphere_segments", 20, PARAM_SINGLE);
    }
};

// The point of the unit sphere at latitude step i and longitude step j of an n x n grid. The
// poles are exact, so that the triangles that meet there are exactly degenerate.
Vector unitVertex(int n, int i, int j) {
    // Latitude runs from the south pole at i = 0 to the north pole at i = n. With n = 20, i = 10
    // and j = 0 give the point (1, 0, 0).
    const double theta = PI * i / n - PI / 2.0, phi = 2.0 * PI * j / n;
    const double ring = i == 0 || i == n ? 0.0 : std::cos(theta);
    return Vector(float(ring * std::cos(phi)), float(ring * std::sin(phi)), float(std::sin(theta)));
}

}  // namespace

SphereLight::SphereLight(QuilPluginDesc* desc) : PooledSamplerLight(desc, AREA_PARAM_NO_DECAY), geomGen(this) {
    QuilParameterList* params = getParameterList();
    if (!params)
        return;
    params->setParamCache("radius", &radius);
    params->setParamCache("sphere_segments", &sphereSegments);
}

// Runs inside the photometric frame set-up, after the parameters and motion transforms are
// read and before the intensity is converted, so that the conversion sees the keyframed radius.
void SphereLight::prepareFrame(QuilRenderer* renderer) {
    // Rewrites the cached member in place, so that the static paths of sphereAt, firstKey and
    // getPowerNormalization see a usable radius: -2 becomes 0.
    radius = usableRadius(radius);
    tabulateKeyframes(renderer);
    clampSegments(renderer);
}

void SphereLight::tabulateKeyframes(QuilRenderer* renderer) {
    const int n = motionSamples;
    if (n < 2) {
        // Drops the keys of an earlier moving frame; readers take the static path only when the
        // count is below 2.
        keyframes.setCount(0);
        return;
    }
    keyframes.setCount(n, true);
    QuilPluginParameter* radiusParam = getParameter("radius");
    for (int i = 0; i < n; ++i) {
        keyframes[i].centre = sampleTransforms[i].offs.toVector();
        keyframes[i].radius =
            radiusParam ? usableRadius(radiusParam->getFloat(0, motionSampleTime(renderer, i, n))) : 1.0f;
    }
}

// Fewer than one segment would divide by zero; very many would overflow the primitive IDs.
void SphereLight::clampSegments(QuilRenderer* renderer) {
    segments = std::min(MAX_SEGMENTS, std::max(MIN_SEGMENTS, sphereSegments));
    ProgressCallback* log = renderer->getSequenceData()->progress;
    if (segments != sphereSegments && log)
        log->printMessage("[SphereLight] sphere_segments %i is outside [%i, %i]; %i is used.\n", sphereSegments,
                          MIN_SEGMENTS, MAX_SEGMENTS, segments);
}

// Centre and radius blend linearly: a weight w of 0.5 between radii 1 and 2 gives 1.5.
SphereKey SphereLight::sphereAt(double t) const {
    const int n = keyframes.count();
    if (n < 2)
        return SphereKey{position, radius};
    int i;
    float w;
    motionSegment(n, t, i, w);
    const SphereKey& a = keyframes[i];
    const SphereKey& b = keyframes[i + 1];
    return SphereKey{a.centre * (1.0f - w) + b.centre * w, a.radius * (1.0f - w) + b.radius * w};
}

// The sphere's area 4 pi r^2 times another pi for emission by cosine; r = 2 gives about 157.9. The
// time is a frame time and is normalised here, while getSolidAngleFactor passes its time on as it
// is.
float SphereLight::getPowerNormalization(int useTime, double time) {
    const float r = useTime ? sphereAt(normalisedTime(time)).radius : radius;
    return 4.0f * PI_F * PI_F * r * r;
}

// From distance 2, a sphere of radius 1 has l = 4 and r2 = 1, so g = 1 - sqrt(0.75), about 0.134,
// and the factor is about 7.46.
float SphereLight::getSolidAngleFactor(const Vector& o, const Vector&, double time) {
    const SphereKey key = sphereAt(time);
    const TracePoint toCentre = TracePoint(key.centre) - TracePoint(o);
    const double l = dot(toCentre, toCentre), r2 = double(key.radius) * key.radius;
    // Inside (or at the centre of) a sphere the cone is the hemisphere: g = 1.
    const double g = l > r2 ? 1.0 - std::sqrt(std::max(0.0, 1.0 - r2 / l)) : (r2 > 0.0 ? 1.0 : 0.0);
    // Keeps a vanishing g out of the division: g is 0 for radius 0, and falls below the limit
    // beyond about 707 radii.
    return g > 1e-6 ? float(1.0 / g) : LIGHT_UNBOUNDED;
}

void SphereLight::getEmittedColor(Color& c, QuilContext& sc, Color& transparency) {
    transparency = Color();
    c = colorBeforeShadow(sc, intensityMult);
}

int SphereLight::emitPhoton(QuilContext& sc, float scale) {
    const PhotonStart start = startPhoton(sc, scale);
    const SphereKey key = sphereAt(start.time);
    // A uniform point of the sphere, and a cosine-weighted direction about its normal.
    const Vector n = sphereDirection(start.r1, start.r2);
    const Vector point = key.centre + n * key.radius;
    Vector t1, t2;
    directionFrame(n, t1, t2);
    // Drawn after the numbers startPhoton takes, and r3 before r4; the plugin tests feed their
    // random values in this order.
    const float r3 = sc.getDMCValue(), r4 = sc.getDMCValue();
    // With sqrt(r3) as the cosine, cos^2 is uniform, which is the cosine law: r3 = 0.25 gives
    // cosine 0.5 and sine 0.866.
    const float radial = std::sqrt(1.0f - r3), phi = TWO_PI_F * r4;
    const Vector dir = n * std::sqrt(r3) + t1 * (radial * std::cos(phi)) + t2 * (radial * std::sin(phi));
    // Set before the colour is asked for, so that colorBeforeShadow gets a context at the photon's
    // time.
    sc.motionTime = start.time;
    const Color c = colorBeforeShadow(sc, intensityMult);
    // The surface 4 pi r^2 over 2 pi; for r = 2 the power is scaled by 8 and the emission weight
    // is 0.125.
    const float area = 2.0f * key.radius * key.radius;
    sc.photonPower = c * start.power * area;
    sc.setRay(TracePoint(point), dir, start.time, 0.0, double(1e18f), white);
    markActive(sc, 1);
    if (sc.rayFlags & QuilContext::RAY_PHOTON_ORIGIN) {
        // A sphere of radius 0 has an unbounded density of emission points.
        sc.emissionWeight = area > 0.0f ? 1.0f / area : LIGHT_UNBOUNDED;
        sc.originNormal = n;
        sc.emissionSolidAngle = 2.0f * std::sqrt(r3);
    }
    return 0;
}

// Both triangles start at q0 and share the edge q0 to q2. In the south pole's row q0 equals q3,
// which flattens the second triangle; in the north pole's row q1 equals q2, which flattens the
// first. The corner order turns the flat normal into the sphere.
void SphereLight::triangleCorners(int n, int i, int j, int second, const SphereKey& key, Vector out[3]) {
    const Vector q0 = unitVertex(n, i, j), q1 = unitVertex(n, i + 1, j), q2 = unitVertex(n, i + 1, j + 1),
                 q3 = unitVertex(n, i, j + 1);
    out[0] = key.centre + q0 * key.radius;
    out[1] = key.centre + (second ? q2 : q1) * key.radius;
    out[2] = key.centre + (second ? q3 : q2) * key.radius;
}

void SphereLight::compileGeometry(QuilRenderer* renderer) {
    SceneCollector* collector = renderer->getSequenceData()->collector;
    if (!enabled || !collector)
        return;
    const int n = segments;
    const int keys = std::max(1, keyframes.count());
    // Counted in 64 bits because the product can pass INT_MAX: 1000 segments with 1074 keys need
    // 2148000001 IDs. The extra one is the reserved first ID, so a static sphere of 20 segments
    // takes 801.
    const int64_t ids = 2 * int64_t(n) * n * keys + 1;
    if (ids > INT_MAX) {
        if (ProgressCallback* log = renderer->getSequenceData()->progress)
            log->printMessage("[SphereLight] %i motion samples of %i x %i quads need too many primitives; the "
                              "sphere is not shown.\n",
                              keys, n, n);
        return;
    }
    const int first = collector->allocateFaceIDs(int(ids));
    geomGen.firstID = first;
    int next = first + 1;
    // Only a static sphere has a GPU mesh.
    const bool moving = keys >= 2;
    // The light owns the mesh and the collector gets a bare pointer, so the mesh has to live until
    // clearGeometry or the next compile. The reset also frees a mesh still held from before.
    gpuMesh.reset(moving ? nullptr : new oclSphereLightMesh(n));
    // Registered under the first triangle's ID before its normals are known; the arrays already
    // have their final size, so addFace only writes into them.
    if (gpuMesh)
        collector->addGPUMesh(gpuMesh.get(), TraceTransform(1), first + 1);
    const SphereKey still{position, radius};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int second = 0; second < 2; ++second) {
                Vector v[3];
                if (!moving) {
                    triangleCorners(n, i, j, second, still, v);
                    collector->addStaticTriangle(&geomGen, next++, v);
                    // One call per triangle in ID order, so normal k belongs to the triangle with
                    // ID first + 1 + k.
                    gpuMesh->addFace(normalize(cross(v[1] - v[0], v[2] - v[0])));
                    continue;
                }
                // Within the quad, the triangle's motion segments in turn.
                for (int m = 0; m + 1 < keys; ++m) {
                    Vector u[3];
                    triangleCorners(n, i, j, second, keyframes[m], v);
                    triangleCorners(n, i, j, second, keyframes[m + 1], u);
                    collector->addMovingTriangle(&geomGen, next++, v, u, float(m) / float(keys - 1),
                                                 float(m + 1) / float(keys - 1));
                }
            }
    if (!moving)
        collector->addGenerator(&geomGen, geometryRegistrar());
}

// The fields have no names in the record, so the order of the puts is its format. firstKey
// supplies the centre and radius, which freezes a moving sphere at its first keyframe.
RTLightRecord* SphereLight::getRTLightData() {
    const SphereKey key = firstKey();
    RTLightRecord* record = newRTLightRecord(6, 44);
    RTLightWriter out(record);
    out.putInt(0);
    out.putVector(key.centre);
    out.putColor(color);
    out.putFloat(shadowBias);
    out.putFloat(key.radius);
    out.putFloat(float(invisible));
    return record;
}

namespace {

// Built on first use, so the parameters exist by the time the descriptor's constructor takes their
// address.
SphereLightParams& sphereLightParams() {
    static SphereLightParams params;
    return params;
}

class SphereLightDesc final : public UserPluginDesc<SphereLight> {
public:
    SphereLightDesc()
        : UserPluginDesc<SphereLight>(2006092700, "LightSphere", &sphereLightParams(),
                                      {LightInterfaceIDs::Light, InterfaceIDs::GeomGen, LightInterfaceIDs::RTLight}) {}
};

SphereLightDesc sphereLightDesc;

}  // namespace

}  // namespace QUtils

QUIL_SINGLE_PLUGIN_LIBRARY("LightSphere", "Sphere light plugin for Quil", QUtils::sphereLightDesc)
