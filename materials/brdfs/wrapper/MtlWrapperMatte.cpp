// MtlWrapper's matte shading: the background behind the object, the base material's
// reflections and refractions, the shadow catcher and the imitation of Maya's background shader.
#include <algorithm>

#include "materials/brdfs/wrapper/MtlWrapper.h"
#include "qutils/Fragment.h"
#include "qutils/LightManager.h"
#include "qutils/MaterialSettings.h"
#include "qutils/QuilContext.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

namespace {

constexpr float tiny = 1e-6f;
const Color white(1.0f, 1.0f, 1.0f);

Color clampBelow(const Color& c) { return Color(std::max(0.0f, c.r), std::max(0.0f, c.g), std::max(0.0f, c.b)); }
Color clamp01(const Color& c) {
    return Color(std::min(1.0f, std::max(0.0f, c.r)), std::min(1.0f, std::max(0.0f, c.g)),
                 std::min(1.0f, std::max(0.0f, c.b)));
}
float mean(const Color& c) { return (c.r + c.g + c.b) / 3.0f; }

// What the matte shading starts from: nothing of its own, fully transparent.
void resetShadingResult(QuilContext& sc) {
    sc.mtlResult = QuilContext::MaterialResult();
    sc.mtlResult.transparency = sc.mtlResult.alphaTransparency = white;
    if (sc.fragment) sc.fragment->reset(1.0f);
}

// One component of shadowMult; adds the surplus of a light that adds (S above U) to extra.
float shadowComponent(float shadowed, float unshadowed, float& extra) {
    // S = 0.3 against U = 0.4 gives 0.75; S = 0.5 against U = 0.4 gives 1 and puts 0.1 into extra,
    // so the multiplier never brightens the background. Nearly equal values count as unshadowed.
    const float d = shadowed - unshadowed;
    if (std::abs(d) < tiny) return 1.0f;
    if (d > 0.0f) {
        extra += d;
        return 1.0f;
    }
    return unshadowed < tiny ? 1.0f : shadowed / unshadowed;
}

// The blocked part of the light: S = 0.3 and U = 0.4 give 0.25. Without unshadowed light it is
// zero, which also avoids the division.
float unshadowedShare(float shadowed, float unshadowed) { return unshadowed > tiny ? 1.0f - shadowed / unshadowed : 0.0f; }

// Flips the part of v along the axis, which must have unit length for the factor 2 to be right.
Vector mirrorAbout(const Vector& v, const Vector& axis) { return v - axis * (2.0f * dot(v, axis)); }

// Puts a local fragment and a fragment list on the manager on the context while the base
// material shades; gives the context its own back and every fragment back to the manager,
// also when the shading throws.
class MatteFragmentScope {
public:
    MatteFragmentScope(QuilContext& sc, Fragment& local, FragmentManager& manager)
        : sc(sc), list(&manager), savedFragment(sc.fragment), savedList(sc.fragments) {
        sc.fragment = &local;
        sc.fragments = &list;
    }
    ~MatteFragmentScope() {
        // The context gets its own pointers back before the list goes away, so it is never left
        // pointing at a dead list or local fragment.
        sc.fragment = savedFragment;
        sc.fragments = savedList;
        list.releaseAll();
    }
    MatteFragmentScope(const MatteFragmentScope&) = delete;
    MatteFragmentScope& operator=(const MatteFragmentScope&) = delete;

private:
    QuilContext& sc;
    FragmentList list;
    Fragment* const savedFragment;
    FragmentList* const savedList;
};

}  // namespace

void MtlWrapper::shadeMatte(QuilContext& sc, MatteFragmentManager& manager) {
    sc.traceBackground();
    // traceBackground leaves its colour in the shading result, so it has to be copied before the
    // reset wipes it.
    const Color background = sc.mtlResult.color;
    resetShadingResult(sc);

    float mayaAlpha = 0.0f;
    if (mayaBackgroundCompatibility) {
        mayaAlpha = alphaTexSet && alphaContributionTex ? alphaContributionTex->getTexFloat(sc) : 0.0f;
        shadeMayaBackground(sc, mayaAlpha);
    } else {
        shadeBaseReflections(sc, manager);
    }

    // Runs after the shading above because it adds the lights' surplus to the result colour, which
    // both branches overwrite.
    Color shadowMult = params.shadows ? shadowMultiplier(sc) : white;
    Color alphaMult = params.affectAlpha ? shadowMult : white;
    const float b = mayaBackgroundCompatibility && brightnessTexSet && shadowBrightnessTex
                        ? shadowBrightnessTex->getTexFloat(sc)
                        : params.shadowBrightness;
    const Color dim(1.0f - b, 1.0f - b, 1.0f - b);
    // Blends towards 1 by the brightness: with b = 0.5 a multiplier of 0.6 becomes 0.6 * 0.5 + 0.5
    // = 0.8, and b = 0 removes the shadow.
    shadowMult = shadowMult * b + dim;
    alphaMult = alphaMult * b + dim;

    QuilContext::MaterialResult& result = sc.mtlResult;
    // The background shows only where the result is opaque. If the Maya trace is skipped,
    // transparency stays white, so opacity is zero and neither background nor tint is added.
    const Color opacity = clampBelow(white - result.transparency);
    const Color keep = shadowMult * opacity;
    const Color behind = background * keep;
    result.color += params.shadowTintColor * clampBelow(white - shadowMult) * opacity;

    // Without affectAlpha the multiplier is still 1 after the blend, so the gain is zero. In Maya
    // mode the gain only replaces an alpha that is practically black, and is scaled by the alpha
    // texture.
    const Color alphaGain = clampBelow(white - alphaMult);
    if (!mayaBackgroundCompatibility)
        result.alpha += alphaGain * clampBelow(white - result.alphaTransparency);
    else if (params.affectAlpha && mean(result.alpha) < tiny)
        result.alpha = alphaGain * mayaAlpha;
    result.alpha = clamp01(result.alpha);

    if (sc.fragment) {
        // For a background of 0.5 and keep = 0.8, channel 105 gets the lost 0.1 and channels 4 and
        // 124 the remaining 0.4. With a fragment the background goes to these channels instead of
        // the result colour.
        sc.fragment->addToChannel(105, background * clampBelow(white - keep));
        sc.fragment->addToChannel(4, behind);
        sc.fragment->addToChannel(124, behind);
    } else {
        result.color += behind;
    }
}

void MtlWrapper::shadeBaseReflections(QuilContext& sc, MatteFragmentManager& manager) {
    // Declared outside the scope block, so its colours can still be read once the context has its
    // own fragment back.
    MatteFragment local;
    {
        MatteFragmentScope scope(sc, local, manager);
        shadeBase(sc);
    }
    // Replaces the colour the base material left, which drops its other shading; the base's alpha
    // and transparency stay in the result.
    sc.mtlResult.color =
        local.reflection() * params.reflectionAmount + local.refraction() * params.refractionAmount;
    applyAlphaContribution(sc);
}

Color MtlWrapper::shadowMultiplier(QuilContext& sc) {
    MatteBSDF catcher;
    // With no base and matte on, the catcher is its own BRDF; the default combination flag of 0
    // leaves the light unweighted.
    catcher.init(nullptr, MatteBSDF::TRACE_EMPTY, 1);
    QuilGlobalLightManager* lights = getLightManager(sc);
    if (lights) lights->eval(sc, catcher);
    Color unshadowed = catcher.totalUnshadowed();
    Color shadowed = catcher.totalShadowed();

    // Written before the GI is added, so these channels hold the direct lights alone.
    if (sc.fragment) {
        sc.fragment->addToChannel(111, shadowed);
        sc.fragment->addToChannel(112, unshadowed - shadowed);
        sc.fragment->addToChannel(128, Color(unshadowedShare(shadowed.r, unshadowed.r),
                                             unshadowedShare(shadowed.g, unshadowed.g),
                                             unshadowedShare(shadowed.b, unshadowed.b)));
    }
    if (params.giAmount > tiny && lights) {
        Color giShadowed, giUnshadowed;
        lights->evalMatte(sc, giShadowed, giUnshadowed);
        // GI joins both sums before the ratio is taken and so softens shadows: direct light of 0.2
        // out of 0.4 gives 0.5, but with 0.2 of unblocked GI it is 0.4 / 0.6, about 0.67.
        unshadowed += giUnshadowed * params.giAmount;
        shadowed += giShadowed * params.giAmount;
    }
    Color surplus;
    const Color mult(shadowComponent(shadowed.r, unshadowed.r, surplus.r),
                     shadowComponent(shadowed.g, unshadowed.g, surplus.g),
                     shadowComponent(shadowed.b, unshadowed.b, surplus.b));
    sc.mtlResult.color += surplus;
    return mult;
}

bool MtlWrapper::mayaTraceAllowed(const QuilContext& sc) const {
    const MaterialSettings* settings = getMaterialSettings(sc);
    int limit = traceDepth;
    // The global depth applies when the material has none (-1) and replaces the material's own
    // when limitDepth is on. A limit that is still negative means no limit.
    if (settings && (limit == -1 || settings->options.limitDepth)) limit = settings->options.maxDepth;
    if (limit >= 0 && sc.rayDepth >= limit) return false;
    if (settings && !settings->options.reflectionRefraction) return false;
    if ((sc.rayFlags & giRayFlag) && settings && !settings->gi.reflectCaustics) return false;
    return true;
}

void MtlWrapper::shadeMayaBackground(QuilContext& sc, float alpha) {
    if (!mayaTraceAllowed(sc)) return;
    const Vector d = sc.rayDir;
    Vector r = mirrorAbout(d, sc.bumpedNormal);
    const Vector& g = sc.geomNormal;
    // The product is negative when the bumped normal sends the reflection to the far side of the
    // surface from the incoming ray; mirroring about the geometric normal keeps it on the near
    // side.
    if (-dot(d, g) * dot(r, g) < 0.0f) r = mirrorAbout(d, g);

    QuilContext* child = sc.newSpawnContext(1, white, QuilContext::RAY_FROM_MATERIAL | QuilContext::RAY_REFLECT, r);
    if (!child) return;
    // r - d is the axis that mirrors d into r whichever normal was used, so the ray differentials
    // are mirrored about it too. At grazing angles it nearly vanishes and cannot be normalised.
    const Vector axis = r - d;
    const float axisLength = axis.length();
    if (axisLength >= tiny) {
        const Vector unit = axis * (1.0f / axisLength);
        child->dDdx = mirrorAbout(sc.dDdx, unit);
        child->dDdy = mirrorAbout(sc.dDdy, unit);
    }
    const Color traced = child->traceUnitDir(r, 0.0, 1e18);
    // Read before the child context is released.
    const Color tracedAlpha = child->mtlResult.alpha;
    sc.releaseContext(child);

    const Color filter = reflectionFilterTex ? reflectionFilterTex->getTexColor(sc).color : white;
    QuilContext::MaterialResult& result = sc.mtlResult;
    result.color = traced * filter;
    // The traced reflection counts as opaque, which lets shadeMatte apply shadow and tint at full
    // strength.
    result.transparency = result.alphaTransparency = Color();
    // With affectAlpha on, the texture's alpha is used only if the traced ray returned some alpha;
    // otherwise alpha stays black and shadeMatte may fill it from the shadow.
    const bool showAlpha = !params.affectAlpha || mean(tracedAlpha) > tiny;
    result.alpha = showAlpha ? Color(alpha, alpha, alpha) : Color();
}

}  // namespace QUtils
