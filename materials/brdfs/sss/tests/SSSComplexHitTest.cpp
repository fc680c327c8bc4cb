// BRDFSSS2Complex at one hit: the per-hit set-up of its three layers as a table of cases, the
// coat's Fresnel weight (finite where a cosine is 0), the layer order and sides, channel 107,
// and the refractive mode's volume.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "SSSComplexScene.h"
#include "core/tests/material/MaterialTestDoubles.h"
#include "qutils/MaterialServices.h"
#include "qutils/MaterialSettings.h"

namespace {

using namespace QUtils;
using quiltest::ComplexMaterial;
using quiltest::expectColorNear;

// The coat's Fresnel weight of the camera hit (view cosine 0.8) at ior 1.5, worked by hand:
// cos_t = sqrt(1 - (0.6 / 1.5)^2), rs = (1.5 cos_t / 0.8 - 1) / (... + 1), rp likewise with the
// cosines swapped, l = (rs^2 + rp^2) / 2.
constexpr float cameraFresnel = 0.0438947f;
// The Phong exponent of glossiness 0.6: 1 / 0.4^3.5 - 1.
constexpr float glossExponent = 23.705294f;

Color grey(float v) { return Color(v, v, v); }

// Surface properties of a wrapper material with a generate-caustics amount.
class CausticAmount : public PluginBase, public DefaultQuilSurfaceProperties {
public:
    explicit CausticAmount(float amount) {
        generateCaustics = amount;
        addInterface(static_cast<DefaultQuilSurfaceProperties*>(this), 0);
    }
    ~CausticAmount() override { removeInterface(static_cast<DefaultQuilSurfaceProperties*>(this)); }
    PluginBase* getPlugin() override { return this; }
};

struct SetUpCase {
    const char* name;
    std::vector<std::pair<const char*, ParamItem>> params;
    void (*context)(QuilContext& sc);
    Color diffuse, diffuseTransparency, coatFilter, coatTransparency;
    int traceMode;
    float exponent;
    int noTrace;
    int maxDepth;
    bool volume;
};

void noChange(QuilContext&) {}
void depthTwo(QuilContext& sc) { sc.rayDepth = 2; }
void depthFour(QuilContext& sc) { sc.rayDepth = 4; }
void giRay(QuilContext& sc) { sc.rayFlags |= QuilContext::RAY_GI; }
void causticRay(QuilContext& sc) {
    static CausticAmount quarter(0.25f);
    sc.rayFlags = QuilContext::RAY_CAUSTICS;
    sc.surfaceProperties = &quarter;
}
void grazing(QuilContext& sc) { sc.rayDir = Vector(1.0f, 0.0f, 0.0f); }

ParamItem colour(float r, float g, float b) { return ParamItem::fromAColor(AColor(Color(r, g, b), 1.0f)); }

TEST(SSSComplexHit, PerHitSetUp) {
    const float half = cameraFresnel * 0.5f;
    const SetUpCase cases[] = {
        // diffuse_amount 0: a black, fully transparent diffuse layer; trace_reflections off: a
        // coat of transparency 1 whose filter still holds the Fresnel weight (highlights).
        {"defaults", {}, noChange, grey(0.0f), grey(1.0f), grey(cameraFresnel), grey(1.0f), 2, glossExponent, 0, 5,
         false},
        {"diffuse amount 0.25 of overall x diffuse colour",
         {{"overall_color", colour(0.5f, 1.0f, 1.0f)},
          {"diffuse_color", colour(0.2f, 0.4f, 0.8f)},
          {"diffuse_amount", ParamItem::fromFloat(0.25f)}},
         noChange, Color(0.025f, 0.1f, 0.2f), grey(0.75f), grey(cameraFresnel), grey(1.0f), 2, glossExponent, 0, 5,
         false},
        {"diffuse amount above 1 is opaque", {{"diffuse_amount", ParamItem::fromFloat(1.5f)}}, noChange, grey(0.5f),
         grey(0.0f), grey(cameraFresnel), grey(1.0f), 2, glossExponent, 0, 5, false},
        {"traced coat: specular colour x amount x Fresnel",
         {{"trace_reflections", ParamItem::fromBool(true)},
          {"specular_color", colour(0.5f, 1.0f, 0.25f)},
          {"specular_amount", ParamItem::fromFloat(0.5f)}},
         noChange, grey(0.0f), grey(1.0f), Color(0.5f * half, half, 0.25f * half), grey(1.0f - half), 1,
         glossExponent, 0, 5, false},
        {"ior 1: no Fresnel weight", {{"trace_reflections", ParamItem::fromBool(true)}, {"ior", ParamItem::fromFloat(1.0f)}},
         noChange, grey(0.0f), grey(1.0f), grey(0.0f), grey(1.0f), 1, glossExponent, 0, 5, false},
        {"grazing view at ior 0.8 takes l = 1",
         {{"trace_reflections", ParamItem::fromBool(true)}, {"ior", ParamItem::fromFloat(0.8f)}}, grazing,
         grey(0.0f), grey(1.0f), grey(1.0f), grey(0.0f), 1, glossExponent, 0, 5, false},
        {"single_scatter 3 gives the volume", {{"single_scatter", ParamItem::fromInt(3)}}, noChange, grey(0.0f),
         grey(1.0f), grey(cameraFresnel), grey(1.0f), 2, glossExponent, 0, 5, true},
        {"single_scatter 2 has no volume", {{"single_scatter", ParamItem::fromInt(2)}}, noChange, grey(0.0f),
         grey(1.0f), grey(cameraFresnel), grey(1.0f), 2, glossExponent, 0, 5, false},
        {"glossiness above 0.9999 is a mirror", {{"specular_glossiness", ParamItem::fromFloat(1.0f)}}, noChange,
         grey(0.0f), grey(1.0f), grey(cameraFresnel), grey(1.0f), 2, -1.0f, 0, 5, false},
        {"at the reflection depth nothing is traced", {{"reflection_depth", ParamItem::fromInt(2)}}, depthTwo,
         grey(0.0f), grey(1.0f), grey(cameraFresnel), grey(1.0f), 2, -1.0f, 1, 2, false},
        {"reflection depth -1 takes the global depth", {{"reflection_depth", ParamItem::fromInt(-1)}}, depthFour,
         grey(0.0f), grey(1.0f), grey(cameraFresnel), grey(1.0f), 2, glossExponent, 0, 5, false},
        {"GI rays trace no reflections by default", {}, giRay, grey(0.0f), grey(1.0f), grey(cameraFresnel), grey(1.0f),
         2, -1.0f, 1, 5, false},
        {"caustic rays scale the coat by the generate-caustics amount", {}, causticRay, grey(0.0f), grey(1.0f),
         grey(0.25f * cameraFresnel), grey(1.0f), 2, glossExponent, 0, 5, false},
        // Values outside their range: an ior that is not above 0 reads as the default 1.5, a
        // glossiness below 0 as 0 (exponent 0), one that is not a number as the default.
        {"ior 0", {{"ior", ParamItem::fromFloat(0.0f)}}, noChange, grey(0.0f), grey(1.0f), grey(cameraFresnel),
         grey(1.0f), 2, glossExponent, 0, 5, false},
        {"ior -2", {{"ior", ParamItem::fromFloat(-2.0f)}}, noChange, grey(0.0f), grey(1.0f), grey(cameraFresnel),
         grey(1.0f), 2, glossExponent, 0, 5, false},
        {"ior NaN", {{"ior", ParamItem::fromFloat(std::nanf(""))}}, noChange, grey(0.0f), grey(1.0f),
         grey(cameraFresnel), grey(1.0f), 2, glossExponent, 0, 5, false},
        {"glossiness -0.5", {{"specular_glossiness", ParamItem::fromFloat(-0.5f)}}, noChange, grey(0.0f), grey(1.0f),
         grey(cameraFresnel), grey(1.0f), 2, 0.0f, 0, 5, false},
        {"glossiness NaN", {{"specular_glossiness", ParamItem::fromFloat(std::nanf(""))}}, noChange, grey(0.0f),
         grey(1.0f), grey(cameraFresnel), grey(1.0f), 2, glossExponent, 0, 5, false},
    };
    for (const SetUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        ComplexMaterial m;
        for (const auto& p : c.params) m.set(p.first, p.second);
        m.begin();
        QuilContext& sc = m.context();
        c.context(sc);
        FastSSS2ComplexBSDF* s = m.layered(sc);
        ASSERT_NE(s, nullptr);
        expectColorNear(s->diffuse.diffuse, c.diffuse, 1e-6f, "diffuse colour");
        expectColorNear(s->diffuse.transparency, c.diffuseTransparency, 1e-6f, "diffuse transparency");
        expectColorNear(s->specular.filterColor, c.coatFilter, 2e-6f, "coat filter");
        expectColorNear(s->specular.transparency, c.coatTransparency, 2e-6f, "coat transparency");
        EXPECT_EQ(s->specular.traceReflections, c.traceMode);
        EXPECT_NEAR(s->specular.hilightExponent, c.exponent, 1e-4f);
        EXPECT_EQ(s->specular.reflectExponent, s->specular.hilightExponent);
        EXPECT_EQ(s->specular.noTrace, c.noTrace);
        EXPECT_EQ(s->specular.maxDepth, c.maxDepth);
        EXPECT_EQ(s->sss.volume, c.volume ? &m.complex().getVolume() : nullptr);
        EXPECT_EQ(s->getVolume(sc), s->sss.volume);
        m.release(s);
        sc.surfaceProperties = nullptr;
    }
}

// What every hit sets besides the table's columns: the coat's fixed values, its mirror direction
// and normals, and the sides of both upper layers.
TEST(SSSComplexHit, CoatFieldsNormalsAndSides) {
    ComplexMaterial m;
    m.set("specular_subdivs", ParamItem::fromInt(3));
    m.set("cutoff_threshold", ParamItem::fromFloat(0.05f));
    m.begin();
    QuilContext& sc = m.context();
    FastSSS2ComplexBSDF* s = m.layered(sc, 0);
    const PhongBSDF& coat = s->specular;
    EXPECT_EQ(coat.numSamples, 9);
    EXPECT_FLOAT_EQ(coat.cutoff, 0.05f);
    EXPECT_EQ(coat.samplerId, 1984141227);
    EXPECT_EQ(coat.reflectExitColor, Color());
    EXPECT_EQ(coat.giMode, 1);
    EXPECT_EQ(coat.dimOn, 0);
    EXPECT_EQ(coat.doubleSided, 1);
    EXPECT_EQ(s->diffuse.oneSided, 1);  // the diffuse sampler's double-sided switch
    expectColorNear(Color(coat.reflectDir.x, coat.reflectDir.y, coat.reflectDir.z), Color(0.0f, 0.6f, 0.8f), 1e-6f,
                    "mirror direction");
    EXPECT_EQ(s->diffuse.orenNayar, false);
    EXPECT_EQ(s->diffuse.baseNormal, Vector(0.0f, 0.0f, 1.0f));
    m.release(s);

    // A back-side hit on a one-sided surface: the coat's normals turn round and the mirror
    // direction is taken about them; a flipped normal turns the diffuse layer's.
    sc.backSide = 1;
    sc.rayDir = Vector(0.0f, 0.6f, 0.8f);
    sc.normalFlipped = 1;
    s = m.layered(sc, 1);
    EXPECT_EQ(s->specular.doubleSided, 0);
    EXPECT_EQ(s->specular.backSide, 1);
    EXPECT_EQ(s->specular.normal, Vector(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(s->specular.gnormal, Vector(0.0f, 0.0f, -1.0f));
    expectColorNear(Color(s->specular.reflectDir.x, s->specular.reflectDir.y, s->specular.reflectDir.z),
                    Color(0.0f, 0.6f, -0.8f), 1e-6f, "mirror direction inside");
    EXPECT_EQ(s->diffuse.oneSided, 0);
    EXPECT_EQ(s->diffuse.backSide, 1);
    EXPECT_EQ(s->diffuse.baseNormal, Vector(0.0f, 0.0f, -1.0f));
    sc.normalFlipped = 0;
    m.release(s);
}

// The subsurface layer's fallbacks are not the registered defaults: reflectance (1, 1, 1) and
// radius 0.5 cm (x 2) without textures; overall colour tints it.
TEST(SSSComplexHit, SubsurfaceFallbacksAndOverallColour) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, ParamItem>> params;
        Color reflectance;
        float sigmaTr;  // 1 / (radius / 100 cm per unit)
    } cases[] = {
        {"fallbacks", {}, grey(1.0f), 100.0f},
        {"overall x sub-surface colour, radius x multiplier",
         {{"overall_color", colour(0.5f, 1.0f, 1.0f)},
          {"sub_surface_color", colour(0.5f, 0.25f, 1.0f)},
          {"scatter_radius", colour(0.25f, 0.25f, 0.25f)},
          {"scatter_radius_mult", ParamItem::fromFloat(4.0f)}},
         Color(0.25f, 0.25f, 1.0f), 100.0f},
        {"multiplier alone", {{"scatter_radius_mult", ParamItem::fromFloat(1.0f)}}, grey(1.0f), 200.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComplexMaterial m;
        for (const auto& p : c.params) m.set(p.first, p.second);
        m.begin();
        FastSSS2ComplexBSDF* s = m.layered();
        expectColorNear(s->sss.reflectance, c.reflectance, 1e-6f, "reflectance");
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(s->sss.sigmaTr[ch], c.sigmaTr, 1e-3f);
        m.release(s);
    }
}

// Where the view ray or its refraction grazes the surface the Fresnel ratios divide by a cosine
// of 0: the weight is 1 there, as for total reflection.
TEST(SSSComplexHit, CoatFresnelWeight) {
    const Vector up(0.0f, 0.0f, 1.0f);
    struct Case {
        const char* name;
        Vector v;
        float eta, weight;
    } cases[] = {
        {"camera hit", Vector(0.0f, 0.6f, -0.8f), 1.5f, cameraFresnel},
        {"normal incidence", Vector(0.0f, 0.0f, -1.0f), 1.5f, 0.04f},
        {"ior 1", Vector(0.0f, 0.6f, -0.8f), 1.0f, 0.0f},
        {"leaving past the critical angle", Vector(0.0f, 0.8f, 0.6f), 1.5f, 1.0f},
        {"grazing, leaving below the critical angle", Vector(1.0f, 0.0f, 0.0f), 0.8f, 1.0f},
        {"grazing, total reflection", Vector(1.0f, 0.0f, 0.0f), 1.5f, 1.0f},
    };
    for (const Case& c : cases) {
        const float l = BRDFSSS2Complex::coatFresnel(c.v, up, c.eta);
        EXPECT_TRUE(std::isfinite(l)) << c.name;
        EXPECT_NEAR(l, c.weight, 1e-6f) << c.name;
    }
}

// Top to bottom coat, diffuse, subsurface; the front side only; the channel table; light that
// the coat passes (trace_reflections off: all of it) reaches the subsurface layer, whose
// accumulated light goes negated to channel 107 after the layers' shading.
TEST(SSSComplexHit, LayersInOrderAndChannel107) {
    FixedRenderChannel channel(21);
    ComplexMaterial m;
    m.set("channels", ParamItem::list({ParamItem::fromPlugin(&channel)}));
    m.lights.addLight({Vector(0.0f, 0.6f, 0.8f), grey(1.0f), grey(1.0f), 1e18f, 3});
    m.begin();
    QuilContext& sc = m.context();
    FastSSS2ComplexBSDF* s = m.layered(sc);
    ASSERT_EQ(s->getNumBSDFs(), 3);
    EXPECT_EQ(s->getBRDF(1), nullptr);
    BRDFSampler* brdf = s->getBRDF(0);
    ASSERT_EQ(brdf, static_cast<BRDFSampler*>(s));
    Color weight;
    EXPECT_EQ(s->getSubBRDF(0, weight), static_cast<BRDFSampler*>(&s->specular));
    EXPECT_EQ(s->getSubBRDF(1, weight), static_cast<BRDFSampler*>(&s->diffuse));
    EXPECT_EQ(s->getSubBRDF(2, weight), static_cast<BRDFSampler*>(&s->sss));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s->getLayerWeight(i), Color()) << i;
    EXPECT_EQ(s->getTransparency(sc), Color());
    ASSERT_EQ(s->getChannelTableCount(), 1);
    EXPECT_EQ(s->getChannelTable()[0], 21);

    // The subsurface term of the unattenuated light, from a copy of the layer.
    FastSSS2BSDF alone = s->sss;
    Color light = grey(1.0f), raw = light;
    const Color term = alone.eval(sc, Vector(0.0f, 0.6f, 0.8f), light, raw, 1e18f, 3);
    ASSERT_GT(term.r, 0.0f);

    const Color lit = m.lights.eval(sc, *brdf);
    expectColorNear(s->sss.lightTotal, term, 1e-6f, "subsurface light total");
    // The highlight rides on top: R = L, h = (e + 1) / 2 times the Fresnel filter.
    expectColorNear(lit - term, grey(cameraFresnel * (glossExponent + 1.0f) * 0.5f), 1e-4f, "coat highlight");

    ListChannelWriter writer;
    sc.channelWriter = &writer;
    s->traceForward(sc, 1);
    sc.channelWriter = nullptr;
    ASSERT_FALSE(writer.writes.empty());
    EXPECT_EQ(writer.writes.back().first, 107);
    expectColorNear(writer.writes.back().second, Color() - term, 1e-6f, "channel 107");
    m.release(s);
}

// single_scatter 3: shadow rays pass the surface, and the volume attenuates them by the
// material's extinction over the segment (corrected for refraction), or marches a camera
// segment, adding single scattering.
TEST(SSSComplexHit, RefractiveModeVolume) {
    ComplexMaterial m;
    m.set("single_scatter", ParamItem::fromInt(3));
    m.set("subdivs", ParamItem::fromInt(2));
    m.set("scatter_radius_mult", ParamItem::fromFloat(20.0f));
    m.set("sub_surface_color", colour(0.5f, 0.5f, 0.5f));
    m.lights.addLight({Vector(0.0f, 0.0f, 1.0f), grey(1.0f), grey(1.0f), 1e18f, 1});
    m.begin();
    QuilContext& sc = m.context();
    FastSSS2ComplexBSDF* s = m.layered(sc);
    FastSSS2Volume& volume = m.complex().getVolume();
    EXPECT_FLOAT_EQ(volume.getIOR(sc), 1.5f);
    const float* sigmaT = s->sss.sigmaT;  // no blur at this hit: the volume's coefficients
    EXPECT_NEAR(volume.getMaxTransmittance(sc), std::exp(-s->sss.smallestSigmaT()), 1e-6f);

    sc.rayFlags = QuilContext::RAY_SHADOW;
    for (int back = 0; back < 2; ++back) {
        s->sss.backSide = back;
        expectColorNear(s->sss.getTransparency(sc), grey(1.0f), 0.0f, "shadow ray through the surface");
    }
    struct Segment {
        const char* name;
        Vector dir;
        int flags;
        double factor, length;  // expected h and corrected length of the segment of length 0.05
    } segments[] = {
        {"shadow ray along the normal", Vector(0.0f, 0.0f, -1.0f), QuilContext::RAY_SHADOW, 1.0, 0.05},
        {"slanted shadow ray", Vector(0.0f, 0.8f, -0.6f), QuilContext::RAY_SHADOW, 0.6,
         0.05 * 0.6 / std::sqrt(1.0 - 0.64 / 2.25)},
        {"camera segment", Vector(0.0f, 0.8f, -0.6f), QuilContext::RAY_CAMERA, 1.0, 0.05},
    };
    for (const Segment& g : segments) {
        SCOPED_TRACE(g.name);
        sc.rayFlags = g.flags;
        sc.rayDir = g.dir;
        sc.rayOrigin = TracePoint();
        sc.hitDistance = 0.05;
        sc.shadePoint = TracePoint(g.dir.x * 0.05, g.dir.y * 0.05, g.dir.z * 0.05);
        EXPECT_EQ(volume.sampleSegment(sc), 1);
        Color T;
        for (int c = 0; c < 3; ++c) T[c] = float(g.factor * std::exp(-double(sigmaT[c]) * g.length));
        expectColorNear(sc.mtlResult.transparency, T, 1e-5f, "transparency");
        expectColorNear(sc.mtlResult.alphaTransparency, T, 1e-5f, "alpha transparency");
        expectColorNear(sc.mtlResult.alpha, grey(1.0f) - T, 1e-5f, "alpha");
        const Color scattered = sc.mtlResult.color;
        for (int c = 0; c < 3; ++c) {
            EXPECT_TRUE(std::isfinite(scattered[c]));
            if (g.flags == QuilContext::RAY_SHADOW)
                EXPECT_EQ(scattered[c], 0.0f);
            else
                EXPECT_GT(scattered[c], 0.0f);
        }
    }
    m.release(s);
}

}  // namespace
