// The glossy bases at frame begin and per hit: the reflection interpolation map (registration
// once per render, its settings record, its lookup per hit) and the anisotropic shading frame.
#include <cmath>

#include "GlossyScene.h"
#include "materials/brdfs/common/InterpolationMap.h"

namespace {

using namespace QUtils;
using quiltest::GlossyBRDF;
using quiltest::expectColor;
using quiltest::expectVector;

// Compared as a whole message, newline included, so a message that merely contains these words is
// not counted.
const char* const notice = "Registering reflection interpolation map for BRDFGlossyReflectiveBase\n";

// Counts the registrations since the plug-in was set up. The count runs on over several renders,
// which is why the second render in the first test brings it to 2.
int notices(GlossyBRDF& g) {
    int n = 0;
    for (const std::string& text : g.messages()) n += text == notice;
    return n;
}

TEST(ReflectionMap, RegisteredOncePerRenderWhenGlossyAndTraced) {
    GlossyBRDF g;
    g.set("interpolation_on", ParamItem::fromInt(1));
    g.begin();
    g.host.frameEnd();
    // A second frame of the same render. The map registered for the first frame has to serve here
    // too, without another notice or a second owner.
    g.host.frameBegin(1.0);
    EXPECT_EQ(notices(g), 1);
    EXPECT_EQ(g.registry.getNumOwners(), 1);
    g.end();
    g.begin();  // a new render registers again
    EXPECT_EQ(notices(g), 2);
}

TEST(ReflectionMap, NotRegisteredForSharpOrUntracedReflections) {
    // Registration needs all three switches on and at least one of the two glossiness values below
    // 1. A single blurred value is enough, as the second and third rows show.
    struct Case {
        float hilight, reflection;
        int trace, interpolation, reflectionRefraction;
        bool registered;
    } cases[] = {
        {1.0f, 1.0f, 1, 1, 1, false},  // both sharp
        {1.0f, 0.8f, 1, 1, 1, true},
        {0.8f, 1.0f, 1, 1, 1, true},
        {0.8f, 0.8f, 0, 1, 1, false},  // reflections not traced
        {0.8f, 0.8f, 1, 0, 1, false},  // interpolation off
        {0.8f, 0.8f, 1, 1, 0, false},  // reflections off in the options
    };
    for (const Case& c : cases) {
        GlossyBRDF g;
        g.set("hilightGlossiness", ParamItem::fromFloat(c.hilight));
        g.set("reflectionGlossiness", ParamItem::fromFloat(c.reflection));
        g.set("trace_reflections", ParamItem::fromInt(c.trace));
        g.set("interpolation_on", ParamItem::fromInt(c.interpolation));
        g.settings.options.reflectionRefraction = c.reflectionRefraction;
        g.begin();
        EXPECT_EQ(notices(g), c.registered ? 1 : 0) << c.hilight << " " << c.reflection << " " << c.trace;
        EXPECT_EQ(g.registry.getNumOwners(), c.registered ? 1 : 0);
    }
}

TEST(ReflectionMap, SettingsRecordAndThreadsOfTheMap) {
    // Three render threads, a number that differs from the single thread used without sequence
    // data.
    GlossyBRDF g("BRDFWard", 3);
    g.set("interpolation_on", ParamItem::fromInt(1));
    g.set("imap_color_thresh", ParamItem::fromFloat(0.5f));
    g.set("imap_norm_thresh", ParamItem::fromFloat(0.125f));
    g.set("imap_samples", ParamItem::fromInt(30));
    g.set("imap_min_rate", ParamItem::fromInt(-3));
    g.set("imap_max_rate", ParamItem::fromInt(2));
    g.settings.irradianceMap.multipass = 0;
    g.settings.irradianceMap.interpolationMode = 2;
    g.begin();
    // Registration at frame begin only announces the map. A hit before createMaps has to find
    // none, and must then do without interpolation.
    EXPECT_EQ(g.hit()->interpMap, nullptr);  // registered, not made yet
    g.registry.createMaps();
    auto* map = static_cast<DefaultIrradianceMap*>(g.registry.getMap(0));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getNumThreads(), 3);
    const IrradianceMapSettings& s = map->getSettings();
    // The first four words hold floats, the rest integers, so they are read with different
    // getters: the colour threshold 0.5, the normal threshold 0.125, then 0 and 0.8.
    EXPECT_EQ((std::vector<float>{s.getFloat(0), s.getFloat(1), s.getFloat(2), s.getFloat(3)}),
              (std::vector<float>{0.5f, 0.125f, 0.0f, 0.8f}));
    std::vector<int> words;
    for (int i = 4; i < IrradianceMapSettings::numWords; ++i) words.push_back(s.getInt(i));
    // The list starts at word 4. The 30 samples stand in word 5, the renderer's multipass 0 in
    // word 7, its mode 2 in word 10, and the rates -3 and 2 in words 13 and 14.
    EXPECT_EQ(words, (std::vector<int>{0, 30, 15, 0, 0, 2, 2, 0, 1, -3, 2, 0, 0, 0, 0, 0, 0, 0}));
    // The same plug-in now hands the finished map to each new hit; nothing had to be set up again
    // in between.
    EXPECT_EQ(g.hit()->interpMap, map);
    g.registry.mapsReady();
    EXPECT_EQ(map->getFinishCalls(), 1);
    EXPECT_EQ(map->getLastFinishCode(), 0x7fff);
}

TEST(ReflectionMap, WithoutSequenceDataOneThreadMultipassAndModeZero) {
    // Without sequence data there are no renderer settings to copy, so multipass falls back to 1
    // and the mode to 0.
    const IrradianceMapSettings s = interpolationMapSettings(InterpolationMapParams(), nullptr);
    EXPECT_EQ(s.getInt(7), 1);
    EXPECT_EQ(s.getInt(10), 0);
    IrradianceMap* map = makeInterpolationMap(InterpolationMapParams(), nullptr);
    EXPECT_EQ(static_cast<DefaultIrradianceMap*>(map)->getNumThreads(), 1);
    // This map never went through a registry, so the test owns it and gives it back with the
    // function that belongs to it.
    deleteDefaultIrradianceMap(map);
}

// Frames at a hit whose normal is +x, oriented by the default axis: U = N x z = -y, V = U x N
// = z before the stretch.
struct FrameCase {
    float anisotropy, rotation;
    Vector u, v;
};


// Multiplies the stored inverse by the frame and expects the identity. The two matrices are kept
// separately, so a stretch applied to one and forgotten in the other shows up here.
void expectInverse(const BlinnBSDF& s, const std::string& what) {
    const Matrix identity = s.inverseFrame * s.frame;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(identity.f[c][r], c == r ? 1.0f : 0.0f, 1e-5f) << what;
}

TEST(AnisotropicFrame, StretchAndRotation) {
    const FrameCase cases[] = {
        {0.5f, 0.0f, Vector(0.0f, -2.0f, 0.0f), Vector(0.0f, 0.0f, 0.5f)},
        {-0.5f, 0.0f, Vector(0.0f, -0.5f, 0.0f), Vector(0.0f, 0.0f, 2.0f)},
        {0.75f, 0.0f, Vector(0.0f, -4.0f, 0.0f), Vector(0.0f, 0.0f, 0.25f)},
        {0.5f, 0.25f, Vector(0.0f, 0.0f, -2.0f), Vector(0.0f, -0.5f, 0.0f)},  // a quarter turn towards -V
    };
    for (const FrameCase& c : cases) {
        // Both plug-ins must build the same frame on camera rays; they part only on shadow rays,
        // as the last test shows.
        for (const char* type : {"BRDFWard", "BRDFBlinn"}) {
            GlossyBRDF g(type);
            g.set("anisotropy", ParamItem::fromFloat(c.anisotropy));  // plain numbers on float textures
            g.set("anisotropy_rotation", ParamItem::fromFloat(c.rotation));
            g.begin();
            QuilContext& sc = g.context();
            sc.bumpedNormal = sc.geomNormal = Vector(1.0f, 0.0f, 0.0f);
            sc.rayDir = Vector(-0.8f, 0.6f, 0.0f);
            const BlinnBSDF* s = g.hit();
            const std::string what = std::string(type) + " anisotropy " + std::to_string(c.anisotropy);
            EXPECT_FLOAT_EQ(s->anisotropy, c.anisotropy) << what;
            expectVector(s->frame.f[0], c.u, what + " U");
            expectVector(s->frame.f[1], c.v, what + " V");
            // The normal keeps its length: the stretch lies in the surface plane alone.
            expectVector(s->frame.f[2], Vector(1.0f, 0.0f, 0.0f), what + " N");
            expectInverse(*s, what);
        }
    }
}

TEST(AnisotropicFrame, FullAnisotropyIsSharpAndIsotropic) {
    GlossyBRDF g;
    g.set("anisotropy", ParamItem::fromFloat(1.0f));
    g.begin();
    const BlinnBSDF* s = g.hit();
    // At 1 the stretch 1 / (1 - a) would be infinite. The hit therefore turns sharp, with -1 for
    // both exponents, and drops the anisotropy to 0 so that the frame stays finite.
    EXPECT_EQ(s->hilightExponent, -1.0f);
    EXPECT_EQ(s->reflectExponent, -1.0f);
    EXPECT_EQ(s->anisotropy, 0.0f);
    // The isotropic frame of the normal (0, 0, 1): U = normalize(N x (0.643782, 0.98432, 0.324632)).
    const double len = std::hypot(0.98432, 0.643782);
    expectVector(s->frame.f[0], Vector(float(-0.98432 / len), float(0.643782 / len), 0.0f), "U");
    expectInverse(*s, "inverse");
}

TEST(AnisotropicFrame, OrientedByTheUVWGenerator) {
    struct Case {
        Matrix basis;
        bool valid;
        Vector u;
    } cases[] = {
        // The inverse of diag(1, 2, 4) has (0, 0.5, 0) as its second column: U = N x y = -x.
        {Matrix(Vector(1, 0, 0), Vector(0, 2, 0), Vector(0, 0, 4)), true, Vector(-2.0f, 0.0f, 0.0f)},
        // Invalid: the default axis z, parallel to N: the isotropic fallback, stretched.
        {Matrix(Vector(1, 0, 0), Vector(0, 2, 0), Vector(0, 0, 4)), false, Vector()},
        // Singular: the zero direction, the same fallback.
        {Matrix(Vector(), Vector(), Vector()), true, Vector()},
    };
    for (const Case& c : cases) {
        GlossyBRDF g;
        FixedUVWGen generator(Transform(c.basis, Vector()));
        generator.valid = c.valid;
        g.set("anisotropy", ParamItem::fromFloat(0.5f));
        g.set("anisotropy_uvwgen", ParamItem::fromPlugin(&generator));
        g.begin();
        const BlinnBSDF* s = g.hit();
        // The cast matters: the generator object has several bases, and the hit stores the address
        // of its interface part.
        EXPECT_EQ(s->uvwgen, static_cast<UVWGenInterface*>(&generator));
        Vector want = c.u;
        // A zero vector in the table stands for the fallback frame. Its U axis is of unit length
        // and then stretched by 1 / (1 - 0.5) = 2.
        if (want == Vector()) {
            const double len = std::hypot(0.98432, 0.643782);
            want = Vector(float(-0.98432 / len), float(0.643782 / len), 0.0f) * 2.0f;
        }
        expectVector(s->frame.f[0], want, "U");
        expectInverse(*s, "inverse");
    }
}

TEST(AnisotropicFrame, WardIsIsotropicOnShadowRaysWhereBlinnIsNot) {
    for (const char* type : {"BRDFWard", "BRDFBlinn"}) {
        GlossyBRDF g(type);
        ConstFloatTexture anisotropy(0.5f);
        g.set("anisotropy", ParamItem::fromPlugin(&anisotropy));
        g.begin();
        // Set after begin() and before hit(), as the anisotropy is evaluated for each hit from the
        // ray's flags.
        g.context().rayFlags = QuilContext::RAY_SHADOW;
        // Ward reports 0 although its texture says 0.5, so its shadow rays see an isotropic
        // highlight; Blinn keeps the texture's value.
        EXPECT_EQ(g.hit()->anisotropy, std::string(type) == "BRDFWard" ? 0.0f : 0.5f) << type;
    }
}

}  // namespace
