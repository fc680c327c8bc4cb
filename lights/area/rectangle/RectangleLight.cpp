/*
 * Sets up a rectangular light once per frame and answers questions about it from that state.
 * prepareFrame() tabulates the motion keyframes, derives the static frame, checks the sizes and
 * then prepares the texture table, in that order because each step reads the results of earlier
 * ones. Solid angle queries, emitted colour and photons then get their placement from frameAt(),
 * which blends the keyframes or returns the static frame. hasArea is the shared switch that makes
 * a light of zero size emit nothing, and the texture, when present, replaces uniform emission by
 * its own distribution and colour.
 */
#include "lights/area/rectangle/RectangleLight.h"

#include <algorithm>
#include <cmath>

#include "framework/plugin/PluginDesc.h"
#include "lights/area/common/EmittedTexel.h"
#include "lights/area/rectangle/RectTexSampler.h"
#include "lights/area/rectangle/RectangleMesh.h"
#include "lights/point/common/PointLightMath.h"
#include "qutils/LightingSettings.h"
#include "qutils/Parameters.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/SceneCollector.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

namespace {

constexpr float PI_F = 3.1415927f;
constexpr int ALL_AREA_PARAMS = AREA_PARAM_NO_DECAY | AREA_PARAM_LIGHT_PORTAL | AREA_PARAM_DOUBLE_SIDED;
const Color white(1.0f, 1.0f, 1.0f);

class RectangleLightParams : public PhotoAreaLightParams {
public:
    RectangleLightParams() : PhotoAreaLightParams(ALL_AREA_PARAMS) {
        // Both sizes are half extents, so the default of 1 gives a rectangle 2 units wide before
        // the transform's scale.
        addParamFloat("u_size", 1.0f, PARAM_SINGLE, "The u dimension of the light (actually half-width)");
        addParamFloat("v_size", 1.0f, PARAM_SINGLE, "The v dimension of the light (actually half-height)");
        addParamBool("ignoreLightNormals", true, PARAM_SINGLE);
        addParamTexture("rect_tex", PARAM_SINGLE, "The light texture");
        addParamBool("use_rect_tex", false, PARAM_SINGLE, "true if the texture should be used");
        addParamInt("tex_resolution", 512, PARAM_SINGLE, "The texture presampling resolution");
        // The stored text lacks its closing parenthesis.
        addParamFloat("tex_adaptive", 1.0f, PARAM_SINGLE,
                      "The adaptivity of the sampling to the texture brightness (0.0 - no adaptivity; 1.0 - full "
                      "adaptivity");
    }
};

// Negative sizes pass; zero, NaN and infinity do not.
bool finiteNonZero(float x) { return std::isfinite(x) && x != 0.0f; }

}  // namespace

RectangleLight::RectangleLight(QuilPluginDesc* desc)
    : PooledSamplerLight(desc, ALL_AREA_PARAMS), geomGen(this) {
    QuilParameterList* params = getParameterList();
    if (!params)
        return;
    // The caches point at members, so these must keep their addresses for the life of the light.
    // Without a parameter list the member defaults stay in force.
    params->setParamCache("u_size", &uSize);
    params->setParamCache("v_size", &vSize);
    params->setParamCache("ignoreLightNormals", &ignoreLightNormals);
    texture.bindParameters(params);
}

RectangleLight::~RectangleLight() {}

void RectangleLight::renderBegin(QuilRenderer* renderer) {
    PooledSamplerLight::renderBegin(renderer);
    texture.invalidate();
}

void RectangleLight::renderEnd(QuilRenderer* renderer) {
    PooledSamplerLight::renderEnd(renderer);
    texture.freeTable();
}

void RectangleLight::frameEnd(QuilRenderer* renderer) {
    PooledSamplerLight::frameEnd(renderer);
    texture.invalidate();
}

// Runs inside the photometric frame set-up, after the parameters and motion transforms are
// read and before the intensity is converted, so that the conversion sees the world area.
void RectangleLight::prepareFrame(QuilRenderer* renderer) {
    // The keyframes come first because checkArea() reads them together with the static frame.
    tabulateKeyframes(renderer);
    frame.setup(transform, uSize, vSize);
    // frame.setup() has to read the original transform before this overwrites it. From here on the
    // axes are unit length and the scale is held in frame.u and frame.v.
    transform = frame.tm;
    inverseTransform = frame.inverse;
    checkArea(renderer);
    if (!enabled || !hasArea) {
        texture.dropTexture();
        return;
    }
    // The sampler keeps a reference to frame.tm and lives only for this call; its destructor gives
    // the shading contexts back to the renderer.
    RectTexSampler sampler(frame.tm, frame.u, frame.v);
    texture.prepare(renderer, color, sampler, 1.0f);
}

void RectangleLight::tabulateKeyframes(QuilRenderer* renderer) {
    const int n = motionSamples;
    // An empty table marks a light without motion; frameAt() and compileGeometry() test for fewer
    // than two keyframes and use the static frame.
    if (n < 2) {
        keyframes.setCount(0);
        return;
    }
    keyframes.setCount(n, true);
    QuilPluginParameter* uParam = getParameter("u_size");
    QuilPluginParameter* vParam = getParameter("v_size");
    for (int i = 0; i < n; ++i) {
        const double t = motionSampleTime(renderer, i, n);
        // Size and transform are both taken at the sample's time, so an animated size moves the
        // corners along with the motion. A missing parameter falls back to the cached size.
        keyframes[i].setup(sampleTransforms[i], uParam ? uParam->getFloat(0, t) : uSize,
                           vParam ? vParam->getFloat(0, t) : vSize);
    }
}

// A rectangle without area would divide by zero in its texture mapping and photon weights.
void RectangleLight::checkArea(QuilRenderer* renderer) {
    // One bad keyframe switches off the light for the whole frame, since blended frames between
    // keyframes divide by these sizes too.
    hasArea = finiteNonZero(frame.u) && finiteNonZero(frame.v);
    for (int i = 0; i < keyframes.count(); ++i)
        hasArea = hasArea && finiteNonZero(keyframes[i].u) && finiteNonZero(keyframes[i].v);
    ProgressCallback* log = renderer->getSequenceData()->progress;
    if (!hasArea && enabled && log)
        log->printMessage("[RectangleLight] The light has zero size; it emits nothing this frame.\n");
}

// Takes normalised time, not frame time. The facing direction is computed from the blended frame,
// so it matches the corners returned with it.
RectFrame RectangleLight::frameAt(double t, Vector& facing) const {
    const int n = keyframes.count();
    if (n < 2) {
        facing = frame.normal();
        return frame;
    }
    int i;
    float w;
    motionSegment(n, t, i, w);
    // Reads keyframe i + 1, so the segment index must not exceed n - 2.
    const RectFrame f = RectFrame::blend(keyframes[i], keyframes[i + 1], w);
    facing = f.normal();
    return f;
}


float RectangleLight::getPowerNormalization(int useTime, double time) {
    Vector facing;
    const RectFrame f = useTime ? frameAt(normalisedTime(time), facing) : frame;
    float area = 2.0f * f.u * 2.0f * f.v;
    if (doubleSided)
        area *= 2.0f;
    return area * PI_F;
}

// Returns 2 pi over the solid angle that the light covers from o, or over its texture-weighted
// counterpart. LIGHT_UNBOUNDED stands for no usable density: no area, a degenerate view or a value
// of 1e-6 or less.
float RectangleLight::getSolidAngleFactor(const Vector& o, const Vector& d, double time) {
    if (!hasArea)
        return LIGHT_UNBOUNDED;
    Vector facing;
    const RectFrame f = frameAt(time, facing);
    const Vector c = f.tm.offs.toVector();
    const float dn = dot(d, facing);
    if (lightTexture()) {
        // A ray along the plane or starting in it meets no density.
        const float along = dot(c - o, facing) / dn;
        const Vector h = o + d * along;
        const float dist2 = (o - h).lengthSqr();
        // The division by dn has already happened, so a parallel ray arrives here with an infinite
        // or NaN distance. The negated comparisons matter because they reject NaN as well, which a
        // plain "<= 0" would let through.
        if (!(std::fabs(dn) > 0.0f) || !(dist2 > 0.0f) || !std::isfinite(dist2))
            return LIGHT_UNBOUNDED;
        float u, v;
        f.toUV(TracePoint(h), u, v);
        Color texel;
        const float r = texture.lookup(u, v, texel);
        // Area times cosine over squared distance, scaled by the table's value: with dn = 1, dist2
        // = 4, half sizes 1 and r = 1 this is 1, and the factor is 2 pi.
        const float g = std::fabs(dn) / dist2 * (2.0f * f.u * 2.0f * f.v) * r;
        return g > 1e-6f ? 6.2831855f / g : LIGHT_UNBOUNDED;
    }
    SphericalTriangle tri[2];
    // A ray travelling along the facing direction reaches the rectangle from behind, where the
    // corners appear in reverse order; the flag restores the winding that the triangle set-up
    // expects.
    if (!setupQuadTriangles(tri, f.corners, o, dn > 0.0f))
        return LIGHT_UNBOUNDED;
    const double omega = tri[0].area + tri[1].area;
    return omega > 1e-6 ? float(6.2831855 / omega) : LIGHT_UNBOUNDED;
}

void RectangleLight::getEmittedColor(Color& c, QuilContext& sc, Color& transparency) {
    transparency = Color();
    if (!hasArea) {
        c = Color();
        return;
    }
    TextureInterface* tex = lightTexture();
    if (!tex) {
        c = surfaceColor(sc);
        return;
    }
    const AColor tc = tex->getTexColor(sc);
    // Transparency is the inverse of alpha, clamped to [0, 1]: alpha 0.25 gives 0.75, and alpha
    // above 1 gives 0.
    const float t = std::min(1.0f, std::max(0.0f, 1.0f - tc.alpha));
    transparency = Color(t, t, t);
    // Without a hit the texture's own value is emitted, under the rule the table's texels follow.
    c = emittedTexel(tc.color);
    // On a real hit the presampled texel replaces the texture's value, so the visible surface
    // shows the colours that the table hands to sampling and photons.
    if (sc.rayHit > 0) {
        Vector facing;
        const RectFrame f = frameAt(sc.motionTime, facing);
        float u, v;
        f.toUV(sc.shadePoint, u, v);
        texture.lookup(u, v, c);
    }
    c *= intensityAt(sc.motionTime);
    if (useGlobalLightLevel)
        c *= lightingOf(sc).lightLevel;
}

Color RectangleLight::photonColorAt(const QuilContext& sc, double t) const {
    Color c = motionSamples < 2 ? color : interpolateSamples(sampleColors, t);
    if (useGlobalLightLevel)
        c *= lightingOf(sc).lightLevel;
    return c;
}

// Picks a point on the rectangle, then a direction about the emitting side, and leaves the
// photon's ray and power in sc. A light without area still sets up a ray but gives it black power.
int RectangleLight::emitPhoton(QuilContext& sc, float scale) {
    const PhotonStart start = startPhoton(sc, scale);
    const float power = start.power;
    float r1 = start.r1, r2 = start.r2;
    const double t = start.time;
    Color c = photonColorAt(sc, t);
    float multiplier = 1.0f;
    if (lightTexture()) {
        Color texel;
        float u, v;
        multiplier = texture.sample(r1, r2, u, v, texel);
        // The table turns the uniform pair into a position favoured by the texture, and the
        // multiplier carries the matching weight into the photon's colour.
        r1 = u, r2 = v;
        c = texel * intensityAt(t);
    }
    Vector facing;
    const RectFrame f = frameAt(t, facing);
    // Corners 1 and 3 are the neighbours of corner 0, so r1 = r2 = 0.5 gives the centre.
    const Vector point = f.corners[0] + (f.corners[1] - f.corners[0]) * r1 + (f.corners[3] - f.corners[0]) * r2;
    // Cosine-weighted about the front normal (-Z), in the light's own axes.
    float r3 = sc.getDMCValue();
    const float r4 = sc.getDMCValue();
    Vector front = facing, x = -f.tm.m.f[0], y = -f.tm.m.f[1];
    if (doubleSided && lightPortal == PORTAL_OFF) {
        // r3 below 0.5 sends the photon out of the back side; each half is stretched back over
        // [0, 1), so that both sides emit the whole cosine lobe.
        if (r3 < 0.5f)
            front = -front, x = -x, y = -y;
        // For example 0.3 becomes 0.6 on the back and 0.8 becomes 0.6 on the front. The stretched
        // value is what the direction and the emission solid angle below use.
        r3 = r3 < 0.5f ? 2.0f * r3 : 2.0f * r3 - 1.0f;
    }
    // sqrt(r3) is the cosine to the normal and radial its sine: r3 = 0.25 gives a cosine of 0.5,
    // or 60 degrees.
    const float radial = std::sqrt(1.0f - r3), phi = 6.2831855f * r4;
    const Vector dir = front * std::sqrt(r3) + x * (radial * std::cos(phi)) + y * (radial * std::sin(phi));
    Color photon = c * multiplier;
    if (lightPortal != PORTAL_OFF) {
        // The environment seen through the portal.
        sc.setRay(TracePoint(point), -dir, t, 0.0, double(1e18f), white);
        sc.mtlResult.color = Color();
        if (sc.renderer)
            sc.renderer->evalEnvironment(sc);
        photon = sc.mtlResult.color;
    }
    // Set after the portal lookup, which uses the same context and would otherwise leave its
    // reversed ray in place.
    sc.setRay(TracePoint(point), dir, t, 0.0, double(1e18f), white);
    sc.photonPower = hasArea ? photon * power * (2.0f * f.u * f.v / PI_F) : Color();
    markActive(sc, 1);
    if (sc.rayFlags & QuilContext::RAY_PHOTON_ORIGIN) {
        // One over the rectangle's area, the density of a uniformly chosen point; half sizes of 1
        // give 0.25.
        sc.emissionWeight = hasArea ? 1.0f / (4.0f * f.u * f.v) : 0.0f;
        sc.originNormal = front;
        sc.emissionSolidAngle = 2.0f * std::sqrt(r3);
    }
    return 0;
}

void RectangleLight::compileGeometry(QuilRenderer* renderer) {
    SceneCollector* collector = renderer->getSequenceData()->collector;
    if (!enabled || !collector)
        return;
    const int n = keyframes.count();
    if (n < 2) {
        const int first = collector->allocateFaceIDs(3);
        geomGen.firstID = first;
        const Vector* p = frame.corners;
        const TracePoint e1 = TracePoint(p[1]) - TracePoint(p[0]), e2 = TracePoint(p[3]) - TracePoint(p[0]);
        TracePoint n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
        // A collapsed rectangle keeps a zero normal instead of dividing by zero.
        if (n.length() > 0.0)
            n = n * (1.0 / n.length());
        const TracePoint centre =
            (TracePoint(p[0]) + TracePoint(p[1]) + TracePoint(p[2]) + TracePoint(p[3])) * 0.25;
        collector->addGPUMesh(&RectangleMesh::instance(),
                              TraceTransform(Matrix(e1.toVector(), e2.toVector(), n.toVector()), centre), first + 1);
        const Vector a[3] = {p[0], p[1], p[2]}, b[3] = {p[0], p[2], p[3]};
        collector->addStaticTriangle(&geomGen, first + 1, a);
        collector->addStaticTriangle(&geomGen, first + 2, b);
        collector->addGenerator(&geomGen, geometryRegistrar());
        return;
    }
    const int first = collector->allocateFaceIDs(2 * n + 1);
    geomGen.firstID = first;
    for (int i = 0; i + 1 < n; ++i) {
        const Vector* p = keyframes[i].corners;
        const Vector* q = keyframes[i + 1].corners;
        const Vector a0[3] = {p[0], p[1], p[2]}, a1[3] = {q[0], q[1], q[2]};
        const Vector b0[3] = {p[0], p[2], p[3]}, b1[3] = {q[0], q[2], q[3]};
        const float t0 = float(i) / float(n - 1), t1 = float(i + 1) / float(n - 1);
        // Segment i takes IDs first + 2i + 1 and first + 2i + 2, in the order of halves that
        // triangleAt() uses: corners 0, 1, 2 and then 0, 2, 3. Three keyframes give two segments,
        // over times 0 to 0.5 and 0.5 to 1.
        collector->addMovingTriangle(&geomGen, first + 2 * i + 1, a0, a1, t0, t1);
        collector->addMovingTriangle(&geomGen, first + 2 * i + 2, b0, b1, t0, t1);
    }
}

RTLightRecord* RectangleLight::getRTLightData() {
    RTLightRecord* record = newRTLightRecord(64, 44);
    RTLightWriter out(record);
    out.putInt(0);
    // Where the sphere light's record carries its centre and radius.
    out.putFloat(143.0f);
    out.putFloat(91.0f);
    out.putFloat(150.0f);
    out.putColor(color);
    out.putFloat(shadowBias);
    out.putFloat(1.0f);
    out.putFloat(float(invisible));
    return record;
}

namespace {

// A function-local static is built on first use, so the list exists when the global descriptor
// below asks for it during static initialisation.
RectangleLightParams& rectangleLightParams() {
    static RectangleLightParams params;
    return params;
}

class RectangleLightDesc final : public UserPluginDesc<RectangleLight> {
public:
    RectangleLightDesc()
        : UserPluginDesc<RectangleLight>(
              2005110400, "LightRectangle", &rectangleLightParams(),
              {LightInterfaceIDs::Light, InterfaceIDs::GeomGen, LightInterfaceIDs::RTLight}) {}
};

RectangleLightDesc rectangleLightDesc;

}  // namespace

}  // namespace QUtils

QUIL_SINGLE_PLUGIN_LIBRARY("LightRectangle", "Rectangle light plugin for Quil", QUtils::rectangleLightDesc)
