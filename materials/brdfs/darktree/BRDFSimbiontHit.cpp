// BRDFSimbiont at a hit: the engine's channels (bump and opacity from the per-thread hit cache
// when the ray was shaded before at this depth) and the layered BSDF built from them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/plugin/SampleCount.h"
#include "materials/brdfs/common/GlossyFrame.h"
#include "materials/brdfs/darktree/BRDFSimbiont.h"
#include "materials/main/core/ParamGuards.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/LightManager.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

namespace {

const Color white(1.0f, 1.0f, 1.0f);
const Color black(0.0f, 0.0f, 0.0f);

Color grey(float v) { return Color(v, v, v); }

// normalize(v), or v when it has no length.
Vector unit(const Vector& v) {
    // A NaN length fails the comparison below and v comes back unchanged, so the isFinite tests on
    // later results still notice it.
    const float len = v.length();
    return len > 0.0f ? v / len : v;
}

// n + n x (-b), or n - n x (-b) on the transmission side, scaled to the length of n; n when
// that length is not above 1e-6.
Vector bumpRotated(const Vector& n, const Vector& b, int transmissionSide) {
    // The turn is perpendicular to n, so adding it cannot shorten n and the length test concerns a
    // near-zero n. For n = (0, 0, 1) and -b = (0, 0.5, 0) the turn is (-0.5, 0, 0), and the scaled
    // result is about (-0.447, 0, 0.894); on the transmission side x is +0.447.
    const Vector turn = cross(n, -b);
    const Vector rotated = transmissionSide ? n - turn : n + turn;
    const float len = rotated.length();
    return len > 1e-6f ? rotated * (n.length() / len) : n;
}

const QuilFrameData* frameOf(const QuilContext& sc) {
    return sc.frameData ? sc.frameData : (sc.renderer ? sc.renderer->getFrameData() : nullptr);
}

// Camera-distance fade: 0 when near >= far, else the distance's place between them, 0..1.
float cameraFade(const QuilContext& sc, float nearDist, float farDist) {
    // Equal distances would divide by zero below. With near 0 and far 5, a hit at distance 2 gives
    // 0.4.
    if (nearDist >= farDist) return 0.0f;
    const QuilFrameData* frame = frameOf(sc);
    const TracePoint camera = frame ? frame->cameraPos : TracePoint();
    const float d = float(std::sqrt((sc.shadePoint - camera).lengthSqr()));
    return std::min(1.0f, std::max(0.0f, (d - nearDist) / (farDist - nearDist)));
}

void setVector(float* out, const Vector& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// The diffuse layer: a Lambert surface of colour c, opaque.
void setUpDiffuse(QuilContext& sc, MyDiffuseBRDF& d, const Color& c, int oneSided) {
    d.transparency = black;
    d.diffuse = c;
    // Reads the normal currently in the context, so buildLayers has to put the bumped one there
    // before calling this.
    d.baseNormal = sc.backSide ? -sc.bumpedNormal : sc.bumpedNormal;
    QuilGlobalLightManager* lights = getLightManager(sc);
    d.lightWeighting = lights ? lights->weightsLightSamples(sc) : 0;
    d.oneSided = oneSided;
    d.backSide = sc.transmissionSide;
    d.setRoughness(0.0f);
    d.useIrrMap = 1;
}

// A glossy (Blinn) layer: both glossiness values 0.5 + 0.5 g, the given anisotropy along
// direction, no texture, no interpolation map, no render channels.
void setUpGlossy(QuilContext& sc, const ReflectiveParams& reflection, BlinnBSDF& s, const Color& colour,
                 const Color& transparency, float g, float anisotropy, const Vector& direction, int oneSided,
                 int subdivs) {
    // Comes first so that the fixed values below win over anything it writes, and because noTrace,
    // which this function does not set, is read further down.
    reflection.fillHit(sc, settingsAt(sc), colour, transparency, s);
    s.uvwgen = nullptr;
    s.defaultAxis = direction;
    s.anisotropy = anisotropy;
    s.rotation = 0.0f;
    s.backSide = sc.backSide;
    s.oneSided = oneSided;
    s.samplerId = 0;
    s.softenEdge = 0.0f;
    s.glossyAsGI = 1;
    s.fixDarkEdges = 1;
    s.numSamples = callSamplesOfSubdivs(subdivs);
    s.normal = sc.backSide ? -sc.bumpedNormal : sc.bumpedNormal;
    s.gnormal = sc.backSide ? -sc.geomNormal : sc.geomNormal;
    // These values stay when noTrace is set; the frame matrices are then not rebuilt either.
    s.hilightExponent = s.reflectExponent = -1.0f;
    if (!s.noTrace) {
        s.hilightExponent = s.reflectExponent = s.exponentFromGlossiness(0.5f + 0.5f * g);
        // buildLayers passes (0.7 a)^2, which is 0.49 for a = 1, so this case needs a channel
        // value beyond about 1.43 in size. The anisotropy is cleared before the frame is built
        // from it.
        if (std::fabs(s.anisotropy) > 0.999999f) {
            s.hilightExponent = s.reflectExponent = -1.0f;
            s.anisotropy = 0.0f;
        }
        buildGlossyFrame(sc, s.normal, s, s.frame, s.inverseFrame);
    }
    // Pool elements are reused, so pointers left from an earlier hit have to be cleared here.
    s.spawned = nullptr;
    s.softLimit = 0.0f;
    s.interpMap = nullptr;
    s.channels = nullptr;
}

}  // namespace

// The material's values at a hit; the defaults are those of a hit the engine is not asked
// about (opaque red).
struct BRDFSimbiont::HitValues {
    Vector normal;  // the context's shading normal on entry
    Vector bumpedNormal;
    Color diffuseColor{1.0f, 0.0f, 0.0f};
    float diffuseAmount = 1.0f;
    float glossyAmount = 0.0f;
    float glossiness = 1.0f;
    float tint = 0.0f;
    float anisotropy = 0.0f;
    Vector anisotropyDir{0.0f, 0.0f, 1.0f};
    float mirrorAmount = 0.0f;
    float ior = 1.55f;
    float coatAmount = 0.0f;
    float coatGlossiness = 1.0f;
    float coatOffset = 0.0f;
    float coatBlend = 0.0f;
    float selfIllumination = 0.0f;
    float twoSided = 0.0f;
    // One minus the engine's opacity: 0 is opaque, and buildLayers passes it on as the
    // transparency of the whole stack.
    float opacityComplement = 0.0f;
};

// Changes only the channel number in input, so the point, normal and view set earlier apply to
// each query. The engine gets room for three floats, of which a scalar channel uses the first.
// Needs a live engine instance.
float BRDFSimbiont::channel(DarkTreeEvalInput& input, int number, const DarkTreeTweakValue* tweaks, int count,
                            float fallback) const {
    float result[3] = {0.0f, 0.0f, 0.0f};
    input.channel = number;
    dteEvaluate(result, engine, &input, tweaks, count);
    return finiteOr(result[0], fallback);
}

// An answer that is not finite is replaced as a whole vector, not component by component.
Vector BRDFSimbiont::channel3(DarkTreeEvalInput& input, int number, const DarkTreeTweakValue* tweaks, int count,
                              const Vector& fallback) const {
    float result[3] = {0.0f, 0.0f, 0.0f};
    input.channel = number;
    dteEvaluate(result, engine, &input, tweaks, count);
    const Vector answer(result[0], result[1], result[2]);
    return isFinite(answer) ? answer : fallback;
}

// Finds the bumped normal first, because the opacity query takes it as input. On return input
// holds that normal and the world-space ray direction, which the remaining channels of
// evalChannels rely on.
void BRDFSimbiont::cachedBumpAndOpacity(QuilContext& sc, const Matrix& basis, DarkTreeEvalInput& input,
                                        const DarkTreeTweakValue* tweaks, int count, HitValues& v) {
    const uint32_t serial = uint32_t(sc.raySerial);
    const int side = sc.transmissionSide;
    // A serial of 0 marks an empty entry, so a ray whose low 32 bits are 0 is neither looked up
    // nor stored.
    const DarkTreeHitCacheEntry* cached = serial ? hitCache.lookup(sc.threadIndex, sc.rayDepth, serial) : nullptr;
    if (cached) {
        v.opacityComplement = cached->opacityComplement;
        v.bumpedNormal = cached->normal;
    } else {
        const float p = sc.inheritedRayValue;
        // Rays below half weight skip the bump query. With a factor of 1, p = 4 gives 0.75 and is
        // bumped, while p = 1.5 gives about 0.33 and keeps the plain normal.
        const float weight = p < 1.0f ? 1.0f : (p - 1.0f) / p * sc.inheritedRayFactor;
        v.bumpedNormal = v.normal;
        // The normal goes into uvw space by the cofactor matrix of the basis; a singular basis
        // has no such space and the hit keeps its normal.
        const Matrix cofactor(cross(basis[1], basis[2]), cross(basis[2], basis[0]), cross(basis[0], basis[1]));
        Matrix back = cofactor;
        // The weight is tested first, so skipped rays do not pay for the inversion. back is
        // inverted in place and takes the engine's normal out of uvw space; unit() then removes
        // the scale that the cofactor matrix brings in.
        if (weight >= 0.5f && back.makeInverseInDouble()) {
            setVector(input.normal, unit(cofactor * (side ? -v.normal : v.normal)));
            setVector(input.view, unit(basis * sc.rayDir));
            // An answer that is not finite, or turns infinite in uvw space, means no bump.
            const Vector bumped = unit(back * channel3(input, 21, tweaks, count, Vector()));
            // The normal was negated on its way in on the transmission side, so the answer is
            // negated back to the context's orientation.
            if (isFinite(bumped)) v.bumpedNormal = side ? -bumped : bumped;
        }
        // Opacity is asked for with the world-space normal and ray, so the uvw-space values of the
        // bump query have to be replaced first.
        setVector(input.normal, side ? -v.bumpedNormal : v.bumpedNormal);
        setVector(input.view, sc.rayDir);
        // The fallback is turned into an opacity as well: the default complement 0 gives fallback
        // 1, and the subtraction brings it back to 0, opaque.
        v.opacityComplement = 1.0f - channel(input, 22, tweaks, count, 1.0f - v.opacityComplement);
        if (serial) {
            // Without a slot the result is simply not remembered, and the next ray asks the engine
            // again.
            if (DarkTreeHitCacheEntry* entry = hitCache.slot(sc.threadIndex, sc.rayDepth)) {
                entry->stamp = serial;
                entry->opacityComplement = v.opacityComplement;
                entry->normal = v.bumpedNormal;
            }
        }
    }
    // Needed after a cache hit, where nothing above has filled these two fields.
    setVector(input.normal, side ? -v.bumpedNormal : v.bumpedNormal);
    setVector(input.view, sc.rayDir);
}

// May set the two-sided bit in flags and flip the normal in sc. flipped tells the caller that it
// has to undo the flip once the layers are built.
void BRDFSimbiont::evalChannels(QuilContext& sc, int& flags, HitValues& v, bool& flipped) {
    // Without a uvw generator, or when it reports no valid transform, the engine is evaluated in
    // world space at the shading point.
    Matrix basis(1.0f);
    Vector origin = sc.shadePoint.toVector();
    if (uvwGenIface) {
        bool valid = false;
        const Transform t = uvwGenIface->getUVWTransform(sc, &valid);
        if (valid) {
            basis = t.m;
            origin = t.offs;
        }
    }

    DarkTreeTweakValue tweaks[numTweaks];
    // tweaks holds pointers into this array, so it must live until the last engine query of this
    // hit.
    float storage[numTweaks][3];
    int count = 0;
    for (int n = 0; n < tweakCount; ++n) {
        if (!tweakEnable[n] || tweakTag[n] == -1) continue;
        if (tweakKind[n] == 2 && tweakInt[n]) {
            const int value = tweakInt[n]->getTexInt(sc);
            // Copies the integer's bits into the float slot; an assignment would convert the value
            // and change them.
            std::memcpy(storage[n], &value, sizeof value);
        } else if (tweakKind[n] == 1 && tweakFloat[n]) {
            storage[n][0] = tweakFloat[n]->getTexFloat(sc);
        } else if (tweakKind[n] == 5 && tweakColor[n]) {
            const Color c = tweakColor[n]->getTexColor(sc).color;
            storage[n][0] = c.r;
            storage[n][1] = c.g;
            storage[n][2] = c.b;
        } else {
            continue;
        }
        // Tweaks that were skipped leave no gap: the array stays dense and count is its length.
        tweaks[count++] = DarkTreeTweakValue{tweakTag[n], storage[n]};
    }

    DarkTreeEvalInput input = {};
    setVector(input.point, origin * evalScale);
    // Takes the shorter of the two footprint sides in uvw space: lengths 2 and 5 give 2 *
    // evalScale.
    input.filterSize = std::min((basis * sc.dPdx).length(), (basis * sc.dPdy).length()) * evalScale;
    input.bumpScale = bumpScale;
    const QuilFrameData* frame = frameOf(sc);
    input.frame = float(frame ? frame->frameNumber : 0);
    input.fade = cameraFade(sc, nearDist, farDist);
    cachedBumpAndOpacity(sc, basis, input, tweaks, count, v);
    // Shadow rays stop with bump and opacity. The other values keep their defaults, and neither
    // flags nor the context's normal is touched.
    if (sc.rayFlags & QuilContext::RAY_SHADOW) return;

    const Color& d = v.diffuseColor;
    const Vector diffuse = channel3(input, 0, tweaks, count, Vector(d.r, d.g, d.b));
    v.diffuseColor = Color(diffuse.x, diffuse.y, diffuse.z);
    v.diffuseAmount = channel(input, 3, tweaks, count, v.diffuseAmount);
    v.glossyAmount = channel(input, 6, tweaks, count, v.glossyAmount);
    v.glossiness = channel(input, 9, tweaks, count, v.glossiness);
    v.tint = channel(input, 10, tweaks, count, v.tint);
    v.anisotropy = channel(input, 11, tweaks, count, v.anisotropy);
    if (v.anisotropy > 0.0f) {
        const Vector direction = channel3(input, 12, tweaks, count, Vector());
        // Inverts a copy to bring the direction from uvw space to world space; a singular basis
        // gives the z axis instead.
        Matrix toWorld = basis;
        const Vector world = toWorld.makeInverseInDouble() ? unit(toWorld * direction) : Vector(0.0f, 0.0f, 1.0f);
        if (isFinite(world)) v.anisotropyDir = world;
    }
    v.mirrorAmount = channel(input, 13, tweaks, count, v.mirrorAmount);
    v.ior = channel(input, 16, tweaks, count, v.ior);
    v.coatAmount = channel(input, 17, tweaks, count, v.coatAmount);
    // The coat's other channels are queried only when there is a coat, which saves three engine
    // calls per hit.
    if (v.coatAmount > 0.0f) {
        v.coatGlossiness = channel(input, 18, tweaks, count, v.coatGlossiness);
        v.coatOffset = channel(input, 19, tweaks, count, v.coatOffset);
        v.coatBlend = channel(input, 20, tweaks, count, v.coatBlend);
    }
    v.selfIllumination = channel(input, 5, tweaks, count, v.selfIllumination);
    v.twoSided = channel(input, 15, tweaks, count, v.twoSided);
    if (v.twoSided > 1e-6f) {
        flags |= 1;
        // The flip comes before the layers are built, so they are set up as for a front-side hit.
        if (sc.backSide) {
            sc.flipNormal();
            flipped = true;
        }
    }
}

// Fills the layers while the context temporarily holds a bumped normal and, for the coat, a moved
// point. Both are put back at the end, because the caller goes on using the same context.
void BRDFSimbiont::buildLayers(QuilContext& sc, int flags, const HitValues& v, MyBSDF& bsdf) {
    const Vector savedNormal = sc.bumpedNormal;
    const TracePoint savedPoint = sc.shadePoint;
    const int side = sc.transmissionSide;
    // The two-sided bit turns the layers' one-sided value off.
    const int g = (flags & 1) ? 0 : 1;

    const Vector b = getBumpVector(v.normal, v.bumpedNormal);
    // The set-up calls below read sc.bumpedNormal, so it has to be turned before the first of
    // them.
    sc.bumpedNormal = bumpRotated(savedNormal, b, side);

    setUpDiffuse(sc, bsdf.diffuse, v.diffuseColor * v.diffuseAmount, g);
    BSDFSampler* refraction = bsdf.setupRefraction(sc, v.ior);
    bsdf.mirror.setup(sc, white, grey(1.0f - v.mirrorAmount), black, 0.01f, 0, g, 1, -1);
    // Squaring softens low values: channel value 0.5 gives about 0.12, and 1 gives 0.49.
    const float anisotropy = (0.7f * v.anisotropy) * (0.7f * v.anisotropy);
    // Tint blends from white to the diffuse colour: diffuse (1, 0.2, 0) at tint 0.5 gives (1, 0.6,
    // 0.5). The amount becomes its complement, so glossy amount 0.3 is passed as transparency 0.7.
    setUpGlossy(sc, glossyReflection, bsdf.glossy, white + (v.diffuseColor - white) * v.tint,
                grey(1.0f - v.glossyAmount), v.glossiness, anisotropy, v.anisotropyDir, g, glossySubdivs);
    bsdf.light.setup(sc, v.diffuseColor * v.selfIllumination, white, g, 1);

    bsdf.sideWord = g;
    bsdf.backSideWord = sc.backSide;
    bsdf.setTransparency(grey(v.opacityComplement));
    // Six slots: light 0, coat 1, glossy 2, mirror 3, diffuse 4, refraction 5. Slot 1 is filled
    // last, after the coat has its own normal. A new layer needs a higher count here.
    bsdf.setNumBSDFs(sc, 6, 0);
    bsdf.setBSDF(0, selfIllumOn ? &bsdf.light : nullptr, black, 0);
    bsdf.setBSDF(2, &bsdf.glossy, black, 0);
    bsdf.setBSDF(3, &bsdf.mirror, black, 0);
    bsdf.setBSDF(4, &bsdf.diffuse, black, 0);
    bsdf.setBSDF(5, refraction, black, 0);
    // This wrapper is what the renderer receives, and its pointer to bsdf is how deleteBSDF finds
    // the element again. -b is passed because the wrapper's rotate adds n x bump, the same turn as
    // in bumpRotated.
    bsdf.bump.setup(&bsdf, -b, Vector(), side);
    sc.bumpedNormal = savedNormal;

    // Blend 0 keeps the full bump and 0.25 moves a quarter of the way to the smooth normal; from 1
    // upward the smooth normal is used exactly.
    const Vector coatNormal =
        v.coatBlend < 1.0f ? unit(v.bumpedNormal + (v.normal - v.bumpedNormal) * v.coatBlend) : v.normal;
    const Vector b2 = getBumpVector(v.normal, coatNormal);
    const Vector offset = v.normal * v.coatOffset;
    sc.bumpedNormal = bumpRotated(savedNormal, b2, side);
    // The coat is set up at a point moved along the normal by coatOffset, and its wrapper gets the
    // same offset to apply again when tracing.
    sc.shadePoint = savedPoint + offset;
    setUpGlossy(sc, glossyReflection, bsdf.coat, white, grey(1.0f - v.coatAmount), v.coatGlossiness, 0.0f,
                Vector(0.0f, 0.0f, 1.0f), g, glossySubdivs);
    bsdf.coatBump.setup(&bsdf.coat, -b2, offset, side);
    bsdf.setBSDF(1, &bsdf.coatBump, black, 0);
    bsdf.setRenderChannels(nullptr);

    sc.bumpedNormal = savedNormal;
    sc.shadePoint = savedPoint;
}

// The normal is saved in v before evalChannels can flip the context, and the layers are built
// before the flip is undone, so they see the flipped state while the caller gets its context back
// as it was.
BSDFSampler* BRDFSimbiont::evalDarkTreeChannels(QuilContext& sc, int flags, ObjectPool<Element>& pool) {
    HitValues v;
    v.normal = v.bumpedNormal = sc.bumpedNormal;
    bool flipped = false;
    if (materialType == DTE_TYPE_MATERIAL) evalChannels(sc, flags, v, flipped);
    Element* element = pool.take();
    buildLayers(sc, flags, v, *element);
    if (flipped) sc.flipNormal();
    return &element->bump;
}

}  // namespace QUtils
