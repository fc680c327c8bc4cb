/*
 * Shades one ray segment through the fog into a colour and a transparency. sampleSegment turns
 * away rays the fog should not touch, then takes either the part below the height plane or the
 * sorted stretches inside the gizmos. A uniform stretch is solved with an exponential, any other
 * is marched, and gizmo stretches are blended front to back. Both shading methods borrow a spawned
 * context for scattering and release it themselves. The march changes the caller's hit data, which
 * is put back before that release.
 */
#include "volumes/fog/EnvironmentFogVolume.h"

#include <algorithm>
#include <cmath>

#include "qutils/Fragment.h"
#include "qutils/QuilContext.h"
#include "qutils/StaticGeometry.h"
#include "volumes/fog/FogIntervals.h"
#include "volumes/fog/FogLights.h"
#include "volumes/fog/FogMarches.h"

namespace fog {

using namespace QUtils;

namespace {

constexpr int scatterStream = 89213782;
constexpr int volumeResultCode = 100;
// Ray flags the fog tests beyond the core's named ones.
constexpr int rayOneSample = 0x1000;    // with RAY_GI: rays that take one sample per stretch
constexpr int rayNoOwnFog = 0x4000;     // the fog's own volume (no owner) stays out
constexpr int rayFullMarch = 0x20;      // keeps the full march for simplified GI

float maxComponent(const Color& c) { return std::max({c.r, c.g, c.b}); }

// The calling context's hit point and per-hit words, kept while a march moves things around.
class SavedHit {
public:
    explicit SavedHit(QuilContext& sc)
        : sc(sc), point(sc.shadePoint), refPoint(sc.uvwRefPoint), pointF(sc.shadePointF), state(sc.hitState) {
        std::copy(sc.hitWords, sc.hitWords + 6, words);
        std::fill(sc.hitWords, sc.hitWords + 6, 0);
        // The two lowest bits become 2 and the others stay: a state of 5 turns into 6 for the
        // length of the march.
        sc.hitState = (sc.hitState & ~3) | 2;
    }
    // Restoring in the destructor covers every way out of the march's scope, so the caller gets
    // its hit back as it was.
    ~SavedHit() {
        sc.shadePoint = point;
        sc.uvwRefPoint = refPoint;
        sc.shadePointF = pointF;
        std::copy(words, words + 6, sc.hitWords);
        sc.hitState = state;
    }

private:
    QuilContext& sc;
    TracePoint point, refPoint;
    Vector pointF;
    int words[6];
    int state;
};

}  // namespace

// A colour peak of 0.3 and an emission peak of 0.5 with multiplier 2 give max(0.3, 1.0) = 1.0.
float EnvironmentFogVolume::getMaxIntensity(QuilContext& sc) const {
    const float mult = params->emission_mult_tex ? params->emission_mult_tex->getTexFloat(sc) : params->emission_mult;
    return std::max(maxComponent(params->color), maxComponent(params->emission) * mult);
}

// Every return of 0 comes before the first write to the result record, so the caller may keep its
// earlier contents.
int EnvironmentFogVolume::sampleSegment(QuilContext& sc) {
    const FogParams& fp = *params;
    if ((sc.rayFlags & QuilContext::RAY_CAMERA) && sc.rayDepth == 0 && !sc.rayHit && !fp.affect_background) return 0;
    if (own && (sc.rayFlags & rayNoOwnFog)) return 0;
    const Vector ends[2] = {sc.segmentStart.toVector(), sc.shadePoint.toVector()};
    bool uniform = !fp.textured();
    Color colour, transparency(1.0f, 1.0f, 1.0f);
    if (fp.gizmos.getCount() == 0) {
        // chooseShadeData is handed this local as storage, so it has to live until shadeStretch
        // has returned.
        FogShadeData local;
        FogShadeData* shadeData = chooseShadeData(sc, *params, local);
        Vector p0 = ends[0], p1 = ends[1];
        if (!clipToHeight(p0, p1)) return 0;
        shadeStretch(sc, uniform, p0, p1, shadeData, ends, colour, transparency);
    } else {
        shadeGizmos(sc, uniform, ends, colour, transparency);
    }
    const bool shadow = (sc.rayFlags & QuilContext::RAY_SHADOW) != 0;
    // A shadow ray only needs to know how much light passes, so its colour is black while the
    // transparency is kept.
    sc.mtlResult.color = shadow ? Color() : colour;
    sc.mtlResult.transparency = transparency;
    // Alpha is the complement of transparency per channel: 0.25 gives 0.75, and a transparency
    // above 1 gives 0 instead of a negative alpha.
    sc.mtlResult.alpha = Color(std::max(0.0f, 1.0f - transparency.r), std::max(0.0f, 1.0f - transparency.g),
                               std::max(0.0f, 1.0f - transparency.b));
    sc.mtlResult.alphaTransparency = transparency;
    if (sc.fragment) sc.fragment->storeResult(volumeResultCode, &sc.mtlResult);
    return 1;
}

// Cuts the end that lies above the plane back to it and leaves the other alone. Points exactly on
// the plane count as inside the fog.
bool EnvironmentFogVolume::clipToHeight(Vector& p0, Vector& p1) const {
    const FogParams& fp = *params;
    if (!fp.use_height) return true;
    const int axis = fp.yup ? 1 : 2;
    // The subtraction runs in double and is narrowed afterwards, which keeps precision when height
    // and origin are both large.
    const float h = float(double(fp.height) - fp.frameOrigin[axis]);
    if (p0[axis] > h && p1[axis] > h) return false;
    const bool rising = p0[axis] <= h && h < p1[axis];
    const bool falling = p1[axis] <= h && h < p0[axis];
    if (rising || falling) {
        // One end is at or below h and the other strictly above, so the divisor cannot be zero.
        // With h = 60 and ends at 20 and 100, t is 40 / 80 = 0.5 and the upper end moves to the
        // middle.
        const float t = (h - p0[axis]) / (p1[axis] - p0[axis]);
        const Vector cut = p0 + (p1 - p0) * t;
        (rising ? p1 : p0) = cut;
    }
    return true;
}

void EnvironmentFogVolume::shadeGizmos(QuilContext& sc, bool uniform, const Vector (&ends)[2], Color& colour,
                                       Color& transparency) const {
    const FogParams& fp = *params;
    // Only a segment still held uniform needs this search, and the first gizmo with a radius ends
    // it.
    if (uniform && fp.per_object_fade_out_radius) {
        for (int i = 0; i < fp.gizmos.getCount() && uniform; ++i) {
            EnvFogGizmoInterface* gizmo = EnvFogGizmoInterface::of(fp.gizmos[i]);
            if (gizmo && gizmo->getFadeOutRadius() > 1e-6f) uniform = false;
        }
    }
    GizmoInterval table[maxIntervals];
    int n = collectIntervals(sc, fp.gizmos, ends[0], ends[1], table);
    // Merging sorts the stretches by start, and the blending below depends on that order.
    n = mergeIntervals(table, n, fp.light_mode);
    const Vector span = ends[1] - ends[0];
    const float length = span.length();
    // Interval bounds are distances in world units, so the direction must have unit length. A
    // segment of zero length gets a zero vector instead of a division by zero.
    const Vector u = length > 0.0f ? span / length : Vector();
    FogShadeData local;
    for (int i = 0; i < n; ++i) {
        FogShadeData* shadeData = chooseGizmoShadeData(table[i].gizmo, *params, local);
        const Vector a = ends[0] + u * float(table[i].start);
        const Vector b = ends[0] + u * float(table[i].end);
        Color c, t(1.0f, 1.0f, 1.0f);
        shadeStretch(sc, uniform, a, b, shadeData, ends, c, t);
        // Light from this stretch is dimmed by the fog in front of it, so the colour is added
        // before the transparency is updated. After a stretch of transparency 0.5, a colour of 0.4
        // adds 0.2.
        colour += c * transparency;
        transparency = transparency * t;
    }
}

void EnvironmentFogVolume::shadeStretch(QuilContext& sc, bool uniform, const Vector& a, const Vector& b,
                                        FogShadeData* shadeData, const Vector (&ends)[2], Color& colour,
                                        Color& transparency) const {
    // The march gets the start of the whole segment as its origin, not the start of this stretch.
    if (uniform) shadeHomogeneousSegment(sc, a, b, shadeData, colour, transparency);
    else shadeSegment(sc, ends[0], a, b, shadeData, ends, colour, transparency);
}

void EnvironmentFogVolume::shadeHomogeneousSegment(QuilContext& sc, const Vector& a, const Vector& b,
                                                   FogShadeData* shadeData, Color& colour, Color& transparency) const {
    const FogParams& fp = *params;
    colour = Color();
    transparency = Color(1.0f, 1.0f, 1.0f);
    const float length = (b - a).length();
    if (length <= 1e-6f) return;
    // Exponential falloff over the stretch: extinction 0.1 over 10 units leaves about 0.37, and
    // the emission below is then weighted by the remaining 0.63.
    const float tau = std::exp(-fp.extinction * length);
    transparency = Color(tau, tau, tau);
    // Shadow rays leave with the transparency alone, which spares them the scattering samples.
    if (sc.rayFlags & QuilContext::RAY_SHADOW) return;
    if (scatteringAllowed(sc, fp)) {
        const int samples = sc.passValue == 3 ? 0 : fp.scatterSamples();
        ScatterSampler sampler(a, b, fp.extinction, fp.color);
        QuilContext* spawned = spawnScatterContext(sc, a, b, fp, shadeData);
        DMCSampler::integrate(colour, sampler, sc, *spawned, samples, scatterStream);
        sc.releaseContext(spawned);
        // Without samples drawn there is no scattered share: the analytic transparency stays.
        if (sc.giDepth > 0 && sampler.samples > 0) {
            const float t = 1.0f - sampler.scattered / float(sampler.samples);
            transparency = Color(t, t, t);
        }
    }
    colour += fp.emission * (fp.emission_mult * (1.0f - tau));
}

void EnvironmentFogVolume::shadeSegment(QuilContext& sc, const Vector& origin, const Vector& a, const Vector& b,
                                        FogShadeData* shadeData, const Vector (&ends)[2], Color& colour,
                                        Color& transparency) const {
    const FogParams& fp = *params;
    colour = Color();
    transparency = Color(1.0f, 1.0f, 1.0f);
    if ((b - a).length() <= 1e-6f) return;
    // A subdivision of zero or less still yields one sample, and pass value 3 or either ray flag
    // forces one whatever the setting.
    int count = std::max(1, fp.subdivs);
    if (sc.passValue == 3 || (sc.rayFlags & (QuilContext::RAY_GI | rayOneSample))) count = 1;
    // Spawned before SavedHit clears the hit words, so the scatter context is made from the
    // caller's unchanged hit. The inner scope then ends, restoring that hit, before the release.
    QuilContext* spawned = spawnScatterContext(sc, a, b, fp, shadeData);
    {
        SavedHit saved(sc);
        Stretch st(sc, *spawned, fp, ends[0], ends[1]);
        if (owner) {
            st.ownerShadeData = owner->getShadeData(sc);
            st.ownerInstance = owner->getShadeInstance(sc);
        }
        // A count above 1 takes the full march even when GI is simplified. Only single-sample GI
        // rays reach the simplified march, and rayFullMarch sends those to marchSingleSample
        // instead.
        if (count > 1) marchSteps(st, origin, a, b, false, colour, transparency);
        else if (sc.giDepth > 0 && fp.simplify_gi && !(sc.rayFlags & rayFullMarch))
            marchSteps(st, origin, a, b, true, colour, transparency);
        else marchSingleSample(st, a, b, colour, transparency);
    }
    sc.releaseContext(spawned);
}

}  // namespace fog
