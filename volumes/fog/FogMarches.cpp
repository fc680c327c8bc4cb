/*
 * Computes the colour and transparency of non-uniform fog along one stretch, either step by step
 * or from one random stopping point. Both marches read a density, fade it near the edges and turn
 * it into transmittance as exp(-extinction * density * length). marchSteps accumulates light from
 * front to back, while marchSingleSample lets findScatterPoint choose where the ray stops and
 * shades that point alone. They share the spawned context held in Stretch, whose hit point stays
 * wherever the last read moved it, so it has to be set again before a texture or light query meant
 * for another point.
 */
#include "volumes/fog/FogMarches.h"

#include <algorithm>
#include <cmath>

#include "volumes/fog/FogGizmo.h"
#include "volumes/fog/FogLights.h"

namespace fog {

using namespace QUtils;

namespace {

constexpr int stepPattern = 7635858;
// Used in two ways: a transmittance at or above it counts as no fog at all, and a fraction of the
// stretch at or above it counts as the end.
constexpr float opaqueStep = 0.999999f;
constexpr double PI = 3.14159265358979323846;

// Hides the spawned context's shade instance for a texture read unless the fog asks to keep it.
class HiddenInstance {
public:
    HiddenInstance(QuilContext& sc, const FogParams& params) : sc(sc), kept(sc.shadeInstance) {
        if (!params.use_shade_instance) sc.shadeInstance = nullptr;
    }
    ~HiddenInstance() { sc.shadeInstance = kept; }

private:
    QuilContext& sc;
    PluginBase* kept;
};

// Leaves the hit point at p. Callers that shade another point afterwards must move it back.
float textureFloatAt(Stretch& st, TextureFloatInterface* texture, const Vector& p) {
    moveHitPoint(st.spawned, p);
    HiddenInstance hidden(st.spawned, st.params);
    return texture->getTexFloat(st.spawned);
}

// The fog's density at p: its texture's value there (made sane), 1 without a texture.
float densityAt(Stretch& st, const FogParams& fp, const Vector& p) {
    return fp.density_tex ? saneDensity(textureFloatAt(st, fp.density_tex, p)) : 1.0f;
}

Color textureColor(Stretch& st, TextureInterface* texture) {
    HiddenInstance hidden(st.spawned, st.params);
    return texture->getTexColor(st.spawned).color;
}

// Density d faded by f as fade_out_mode says: 0 multiplies, 1 subtracts, others leave it.
float fadedDensity(float d, float f, int mode) {
    if (mode == 0) return d * f;
    if (mode == 1) return std::max(0.0f, d - 1.0f + f);
    return d;
}

// Hands the spawned context a hit record at p, the distance measured from the calling
// context's ray origin along dir.
void hitAt(Stretch& st, const Vector& p, const Vector& dir) {
    const TracePoint point(p);
    const double distance = dot(point - st.rc.rayOrigin, TracePoint(dir));
    setMediumHit(st.spawned, st.hit, point, distance, dir, st.ownerShadeData, st.ownerInstance);
}

Vector lerp(const Vector& a, const Vector& b, float f) { return a * (1.0f - f) + b * f; }

// The sub-interval j of count over fractions [lower, upper], clamped to [0, 1]; false when it
// lies wholly outside the stretch.
bool subInterval(float lower, float upper, int j, int count, float& lo, float& hi) {
    lo = lower + (upper - lower) * float(j) / float(count);
    hi = lower + (upper - lower) * float(j + 1) / float(count);
    if (hi <= 0.0f || lo >= 1.0f) return false;
    lo = std::max(lo, 0.0f);
    hi = std::min(hi, 1.0f);
    return true;
}

// Emission multiplier of the stepped march: read with the shade instance in place.
float emissionMultiplier(Stretch& st, bool hideInstance) {
    TextureFloatInterface* texture = st.params.emission_mult_tex;
    if (!texture) return st.params.emission_mult;
    if (!hideInstance) return texture->getTexFloat(st.spawned);
    HiddenInstance hidden(st.spawned, st.params);
    return texture->getTexFloat(st.spawned);
}

}  // namespace

float stepLength(const FogParams& params) { return params.step_size > 1e-6f ? params.step_size : 1e-6f; }

void moveHitPoint(QuilContext& sc, const Vector& p) {
    const TracePoint point(p);
    sc.shadePoint = sc.uvwRefPoint = point;
    sc.shadePointF = p;
    sc.hitDistance = dot(point - sc.rayOrigin, TracePoint(sc.rayDir));
    sc.updatePoint();
    sc.shadeStamp = sc.newShadeStamp();
}

namespace {

// A fade texture, a negative edge_fade_out or a gizmo's distances can leave [0, 1], where a
// factor below 0 would let the fog pass more light than it receives: clamped, NaN reads as 1
// (no fading).
float unitFactor(float f) { return f >= 0.0f ? std::min(f, 1.0f) : (f < 0.0f ? 0.0f : 1.0f); }

// The fade texture takes precedence over the radii. Without gizmos the distance to the nearer
// segment end counts; with them, either each gizmo's own radius or the shared one applies. The
// result may leave [0, 1], so callers go through fadeFactorAt.
float rawFadeFactorAt(Stretch& st, const Vector& p) {
    const FogParams& fp = st.params;
    if (fp.use_fade_out_tex && fp.fade_out_tex) {
        const float edge = fp.edge_fade_out;
        if (edge == 0.0f) return 1.0f;
        const float v = textureFloatAt(st, fp.fade_out_tex, p);
        // The exponent grows with edge: 0.5 gives 1 and returns v itself, 0.8 gives 4 and turns v
        // = 0.5 into 0.0625. Close to 1 the division would blow up, so the result is 0 there.
        if (fp.fade_out_type == 0) return edge > 0.9999f ? 0.0f : std::pow(v, edge / (1.0f - edge));
        if (fp.fade_out_type == 1) {
            const float x = std::min(1.0f, std::max(0.0f, v / edge));
            // A smooth ramp that is flat at both ends: v = 0.1 with edge 0.4 gives x = 0.25 and a
            // factor of about 0.15.
            return float(0.5 * std::sin(PI * (x - 0.5)) + 0.5);
        }
        return v;
    }
    const float radius = fp.fade_out_radius;
    if (radius <= 1e-6f && !fp.per_object_fade_out_radius) return 1.0f;
    const QuilPluginList& gizmos = fp.gizmos;
    if (gizmos.getCount() == 0) {
        if (radius <= 1e-6f) return 1.0f;
        const float d = std::min((p - st.segmentStart).length(), (p - st.segmentEnd).length());
        return std::min(1.0f, d / radius);
    }
    if (fp.per_object_fade_out_radius) {
        // The least faded gizmo wins, so an edge inside another gizmo need not show. Ratios 1/2
        // and 3/4 give 0.75. If no gizmo supplies a ratio, best stays negative and the point is
        // not faded.
        float best = -1.0f;
        for (int i = 0; i < gizmos.getCount(); ++i) {
            EnvFogGizmoInterface* gizmo = EnvFogGizmoInterface::of(gizmos[i]);
            if (!gizmo) continue;
            const float r = gizmo->getFadeOutRadius();
            if (std::fabs(r) < 1e-6f) continue;
            float w = 0.0f;
            gizmo->getFadeDistance(p, r, w);
            if (r >= w) best = std::max(best, w / r);
        }
        return best < 0.0f ? 1.0f : std::min(best, 1.0f);
    }
    // Here the nearest edge wins: m starts at the radius and can only shrink, so distances 3 and 1
    // with radius 4 give 0.25. The earlier test on radius guarantees that the final division is
    // not by zero.
    float m = radius;
    for (int i = 0; i < gizmos.getCount(); ++i) {
        EnvFogGizmoInterface* gizmo = EnvFogGizmoInterface::of(gizmos[i]);
        if (!gizmo) continue;
        float w = m;
        gizmo->getFadeDistance(p, m, w);
        m = std::min(m, w);
    }
    return m / radius;
}

// The steps marchSteps takes from a first step ending at fraction f, one of v after another,
// until the stretch's end or maxSteps (a cut-off may end it sooner): counted as it counts them.
int stepsOfStretch(float f, float v, int maxSteps) {
    int steps = 1;
    for (; steps < maxSteps && f < opaqueStep; ++steps) f = std::min(1.0f, f + v);
    return steps;
}

// The sub-samples of each step of a stretch: only one whose tex_samples max_steps alone would
// lower counts its steps, so that a short stretch keeps them.
int subSamplesOfStretch(const FogParams& fp, float f, float v, int maxSteps) {
    const int bounded = fp.texSamples(maxSteps);
    return bounded < fp.tex_samples ? fp.texSamples(stepsOfStretch(f, v, maxSteps)) : bounded;
}

}  // namespace

float fadeFactorAt(Stretch& st, const Vector& p) { return unitFactor(rawFadeFactorAt(st, p)); }

// The mean is weighted by sub-interval length, since clipped parts cover less fog: colours 0.2 and
// 0.6 over lengths 1 and 3 average to 0.5. It is scaled by weight, and a weight near zero returns
// constant instead. The hit point is left at the last sub-sample.
Color averageStepColor(Stretch& st, TextureInterface* texture, const Vector& a, const Vector& b, float lower,
                       float upper, int count, float jitter, const Color& constant, float weight) {
    if (!texture || std::fabs(weight) <= 1e-6f) return constant;
    HiddenInstance hidden(st.spawned, st.params);
    const float length = (b - a).length();
    Color sum;
    float lengthSum = 0.0f;
    for (int j = 0; j < count; ++j) {
        float lo, hi;
        if (!subInterval(lower, upper, j, count, lo, hi)) continue;
        moveHitPoint(st.spawned, lerp(a, b, lo * (1.0f - jitter) + hi * jitter));
        const float subLength = (hi - lo) * length;
        sum += texture->getTexColor(st.spawned).color * (weight * subLength);
        lengthSum += subLength;
    }
    return lengthSum > 1e-6f ? sum / lengthSum : sum;
}

float findScatterPoint(Stretch& st, const Vector& a, const Vector& b, float jitter, float threshold, Vector& point,
                       bool& found) {
    const FogParams& fp = st.params;
    const float step = stepLength(fp);
    Vector d = b - a;
    float length = d.length();
    const int maxSteps = fp.stepLimit();
    double n = std::max(1.0, std::ceil(double(length) / step));
    // Past the step limit the walk is shortened rather than the steps lengthened. With step 0.5,
    // limit 100 and length 80, only the first 50 units are searched.
    if (n > maxSteps) {
        n = maxSteps;
        const float clamped = step * float(std::max(0, maxSteps));
        d = length > 0.0f ? d * (clamped / length) : d;
        length = clamped;
    }
    const int steps = std::max(1, int(n));
    const float l = length / float(steps);
    found = false;
    float tau = 1.0f;
    for (int i = 0; i < steps; ++i) {
        const Vector p = a + d * ((jitter + float(i)) / float(steps));
        float density = densityAt(st, fp, p);
        density = fadedDensity(density, fadeFactorAt(st, p), fp.fade_out_mode);
        const float next = tau * std::exp(-fp.extinction * density * l);
        // Once the transmittance drops below the cut-off, the rest of the stretch is treated as
        // opaque and 0 is returned.
        const bool cut = fp.cutoff_threshold > next;
        if ((threshold >= next && tau > threshold) || cut) {
            // Interpolates linearly within the step: falling from 0.8 to 0.4 with threshold 0.5
            // gives w = 0.75, three quarters of the way in. The comparison of next and tau avoids
            // a division by zero.
            const float w = next != tau ? (threshold - tau) / (next - tau) : 0.0f;
            point = (a + d * (float(i + 1) / float(steps))) * w + (a + d * (float(i) / float(steps))) * (1.0f - w);
            found = true;
            return cut ? 0.0f : threshold;
        }
        tau = next;
    }
    return tau;
}

void marchSingleSample(Stretch& st, const Vector& a, const Vector& b, Color& colour, Color& transparency) {
    const FogParams& fp = st.params;
    if ((b - a).length() < 1e-6f) return;
    const Vector dir = normalize(b - a);
    hitAt(st, a, dir);
    Vector p;
    bool found = false;
    if (st.rc.rayFlags & QuilContext::RAY_SHADOW) {
        // A threshold of 0 is not reached while any transmittance remains, so this walks the
        // stretch and returns what is left at its end, or 0 after a cut-off.
        const float t = findScatterPoint(st, a, b, 0.5f, 0.0f, p, found);
        colour = Color();
        transparency = Color(t, t, t);
        return;
    }
    const float x1 = st.spawned.getDMCValue();
    const float x2 = st.spawned.getSamplerValue(0);
    // x1 is the transmittance at which the ray stops. If 0.7 is left at the end, a uniform x1
    // below 0.7 lets the ray through, with colour and transparency untouched; any other makes it
    // stop and become opaque. Partial transparency therefore appears only as an average over many
    // samples.
    findScatterPoint(st, a, b, x2, x1, p, found);
    if (!found) return;
    float density = densityAt(st, fp, p);
    density = fadedDensity(density, fadeFactorAt(st, p), fp.fade_out_mode);
    const float sigma = density * fp.extinction;
    transparency = Color();
    // Fog this thin adds no light, and leaving here also keeps a zero sigma away from the division
    // in MyWhiteBRDF.
    if (std::exp(-sigma) >= opaqueStep) return;
    // The hit point is still at a if no texture was read, so it is moved before emission, colour
    // and lights are evaluated.
    moveHitPoint(st.spawned, p);
    const float k = emissionMultiplier(st, true);
    colour += (fp.emission_tex && std::fabs(k) > 1e-6f ? textureColor(st, fp.emission_tex) : fp.emission) * k;
    if (scatteringAllowed(st.rc, fp)) {
        const Color c = fp.color_tex ? textureColor(st, fp.color_tex) : fp.color;
        colour += inScatteredLight(st.spawned, c, sigma);
    }
}

void marchSteps(Stretch& st, const Vector& origin, const Vector& a, const Vector& bIn, bool singleStep, Color& colour,
                Color& transparency) {
    const FogParams& fp = st.params;
    const int maxSteps = fp.stepLimit();
    if (maxSteps < 1) return;
    const float step = stepLength(fp);
    Vector b = bIn;
    const float reach = float(maxSteps) * step;
    const float full = (b - a).length();
    // Fog beyond the reach of maxSteps steps is left out: 100 steps of 0.5 cover 50 units.
    if (full > reach) b = a + (b - a) * (reach / full);
    const float length = (b - a).length();
    if (!(length > 0.0f)) return;
    const Vector u = (b - a) / length;
    const float v = singleStep ? 1.0f : step / length;

    const int n = int(std::min(double(maxSteps), std::max(1.0, 1.0 / double(v))));
    QuilContext& s = st.spawned;
    s.sampleCountMult = st.rc.sampleCountMult * n;
    s.sampleIndex = 0;
    s.reseed(stepPattern);
    // Gives each calling sample its own starting index: with n = 10, sample 3 starts at 30.
    int stepSample = st.rc.sampleIndex * n;

    float f = 1.0f, g = 0.0f;
    if (!singleStep) {
        // Puts step boundaries at multiples of step from the origin, wherever the stretch begins.
        // If a lies 2.3 from the origin and step is 1, k is 3 and the first step is 0.7 long. This
        // relies on origin lying on the line through a and b.
        const float k = std::ceil(dot(u, a - origin) / step);
        const Vector gridPoint = origin + u * (k * step);
        float f0 = (gridPoint - a).length() / length;
        // When a already lies on a boundary, the first step would be empty, so it gets a full
        // length.
        if (f0 < 1e-6f) f0 = v;
        f = std::min(1.0f, f0);
        // Start of the current step as a whole grid cell, negative when the first step is partial.
        // It stays unclamped because subInterval does the clipping.
        g = f0 - v;
    }
    const int subSamples = subSamplesOfStretch(fp, f, v, maxSteps);
    const bool shadow = (st.rc.rayFlags & QuilContext::RAY_SHADOW) != 0;
    const bool scatter = scatteringAllowed(st.rc, fp);
    Vector stepStart = a;
    float fPrev = 0.0f;
    for (int i = 0; i < maxSteps;) {
        s.sampleIndex = stepSample++;
        ++i;
        const Vector stepEnd = a + (b - a) * f;
        const float r = s.getSamplerValue(0);
        const Vector p = stepStart * (1.0f - r) + stepEnd * r;
        // The fade is taken once per step and shared by its density sub-samples. It comes before
        // hitAt because a fade texture read moves the hit point.
        const float fade = fadeFactorAt(st, p);
        hitAt(st, p, u);

        float tau = 1.0f, meanExtinction = 0.0f;
        if (fp.density_tex) {
            const int m = subSamples;
            float sumSigma = 0.0f, sumLength = 0.0f;
            for (int j = 0; j < m; ++j) {
                float lo, hi;
                if (!subInterval(g, g + v, j, m, lo, hi)) continue;
                const float d = densityAt(st, fp, lerp(a, b, lo * (1.0f - r) + hi * r));
                const float sigma = fadedDensity(d, fade, fp.fade_out_mode) * fp.extinction;
                const float subLength = (hi - lo) * length;
                // The product equals exp of the summed optical depth: sigmas 0.2 and 0.6 over 0.5
                // each give exp(-0.4), about 0.67, and a mean extinction of 0.4.
                tau *= std::exp(-sigma * subLength);
                sumSigma += sigma * subLength;
                sumLength += subLength;
            }
            meanExtinction = sumLength > 1e-6f ? sumSigma / sumLength : sumSigma;
        } else {
            // Same rule as fadedDensity with a density of 1, where subtracting leaves just the
            // fade factor.
            const float d = fp.fade_out_mode == 0 ? fade : (fp.fade_out_mode == 1 ? std::max(0.0f, fade) : 1.0f);
            meanExtinction = d * fp.extinction;
            tau = std::exp(-meanExtinction * (f - fPrev) * length);
        }

        if (tau < opaqueStep) {
            Color emitted, scattered;
            if (!shadow) {
                const float k = emissionMultiplier(st, false);
                if (k > 1e-6f)
                    emitted = averageStepColor(st, fp.emission_tex, a, b, g, g + v, subSamples, r, fp.emission, 1.0f) * k;
            }
            if (scatter) {
                const Color stepColour = averageStepColor(st, fp.color_tex, a, b, g, g + v, subSamples, r, fp.color, 1.0f);
                const Color throughput = s.filterColor;
                // Tells the light queries how much this step can still contribute: transparency
                // 0.5 and tau 0.8 give 0.1. The old value is restored afterwards so that the
                // factors do not pile up from step to step.
                s.filterColor = throughput * (std::max({transparency.r, transparency.g, transparency.b}) * (1.0f - tau));
                // Averaging the colour texture may have left the hit point at its last sub-sample.
                moveHitPoint(s, p);
                scattered = inScatteredLight(s, stepColour, meanExtinction);
                s.filterColor = throughput;
            }
            // Must run before transparency takes in this step, as the light is dimmed only by the
            // fog in front of it. With transparency 0.5 and tau 0.8 the step adds a tenth of its
            // colour, and 0.4 remains.
            colour += (emitted + scattered) * (1.0f - tau) * transparency;
        }
        transparency = transparency * tau;
        // Tested before the cut-off, so a march that reaches the end keeps its computed
        // transparency even when that is below the threshold.
        if (f >= opaqueStep) break;
        if (fp.cutoff_threshold > (transparency.r + transparency.g + transparency.b) / 3.0f) {
            transparency = Color();
            break;
        }
        stepStart = stepEnd;
        fPrev = f;
        f = std::min(1.0f, f + v);
        g += v;
    }
}

}  // namespace fog
