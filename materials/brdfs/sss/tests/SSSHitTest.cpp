// The profile's albedo table and the per-hit set-up of BRDFSSS2: the table fed back into the
// reflectance formula, the ends of the table, the coefficients of a hit, blur enlargement with
// its directly lit share, secondary rays, scatter_gi and single_scatter 0.
#include <climits>
#include <cmath>
#include <string>

#include "SSSScene.h"

namespace {

using namespace QUtils;
using quiltest::SSSMaterial;

TEST(SSSProfile, EveryTableRowInvertsItsReflectance) {
    for (int single : {1, 0}) {
        SSSMaterial m;
        m.set("single_scatter", ParamItem::fromInt(single));
        m.set("phase_function", ParamItem::fromFloat(0.3f));
        m.begin();
        const SSSPrepassMap& p = m.profile();
        auto reflectance = [&](double a) {
            return single ? quiltest::totalReflectance(a, p.fresnelA, p.singleScatterFresnel, 0.3)
                          : quiltest::dipoleReflectance(a, p.fresnelA);
        };
        for (int i = 0; i < SSSPrepassMap::tableRows; ++i) {
            // Within the bisection's tolerance of the target, up to the rounding of the entry
            // to single precision (the reflectance grows steeply near albedo 1): the entries
            // one step below and above bracket the target.
            const float a = p.albedoTable[i][0];
            const double target = i / 128.0;
            EXPECT_LE(reflectance(std::nextafter(a, 0.0f)) - 1e-5, target) << "row " << i << " single " << single;
            EXPECT_GE(reflectance(std::fmin(std::nextafter(a, 2.0f), 1.0f)) + 1e-5, target) << "row " << i << " single " << single;
            if (i < 100) {
                EXPECT_NEAR(reflectance(a), target, 1.01e-5) << "row " << i << " single " << single;
            }
            EXPECT_EQ(p.albedoTable[i][1], p.albedoTable[i][0]);
            EXPECT_EQ(p.albedoTable[i][2], p.albedoTable[i][0]);
        }
    }
}

TEST(SSSHit, ReflectanceEndsReadTheFirstAndLastRows) {
    for (int single : {1, 0}) {
        SSSMaterial m;
        m.set("single_scatter", ParamItem::fromInt(single));
        m.set("diffuse_reflectance", ParamItem::fromAColor(AColor(Color(0.0f, 1.0f, 0.5f), 1.0f)));
        m.begin();
        FastSSS2BSDF* s = m.hit();
        ASSERT_NE(s, nullptr);
        const SSSPrepassMap& p = m.profile();
        EXPECT_EQ(s->albedoPrime[0], p.albedoTable[0][0]);
        EXPECT_EQ(s->albedoPrime[1], std::fmin(p.albedoTable[128][1], 0.999999f));
        EXPECT_EQ(s->albedoPrime[2], p.albedoTable[64][2]);
        // Without single scattering row 128 is 1; the hit keeps its albedo below 1 so that the
        // coefficients stay finite.
        for (int c = 0; c < 3; ++c) {
            EXPECT_LT(s->albedoPrime[c], 1.0f);
            for (float v : {s->sigmaTPrime[c], s->sigmaA[c], s->sigmaT[c], s->singleAlbedo[c], s->rd[c], s->zv[c]})
                EXPECT_TRUE(std::isfinite(v)) << "single " << single << " channel " << c;
        }
        m.release(s);
    }
}

// Default radius (0.92, 0.52, 0.175) cm x 2, no units record (100 cm per unit), eta 1.5.
TEST(SSSHit, CoefficientsOfAHit) {
    SSSMaterial m;
    m.set("single_scatter", ParamItem::fromInt(0));
    m.set("diffuse_reflectance", ParamItem::fromAColor(AColor(Color(0.3f, 0.6f, 0.9f), 1.0f)));
    m.begin();
    FastSSS2BSDF* s = m.hit();
    const double A = 3.9604542, radius[3] = {0.0184, 0.0104, 0.0035}, d[3] = {0.3, 0.6, 0.9};
    for (int c = 0; c < 3; ++c) {
        const double a = s->albedoPrime[c];
        // Without single scattering the dipole gives back the reflectance.
        EXPECT_NEAR(quiltest::dipoleReflectance(a, A), d[c], 2e-4) << c;
        EXPECT_NEAR(s->rd[c], d[c], 2e-4) << c;
        const double sigmaTr = 1.0 / radius[c], sigmaTPrime = sigmaTr / std::sqrt(3.0 * (1.0 - a));
        EXPECT_NEAR(s->sigmaTr[c], sigmaTr, 1e-4 * sigmaTr) << c;
        EXPECT_NEAR(s->sigmaTPrime[c], sigmaTPrime, 1e-4 * sigmaTPrime) << c;
        EXPECT_NEAR(s->sigmaSPrime[c], a * sigmaTPrime, 1e-4 * sigmaTPrime) << c;
        EXPECT_NEAR(s->sigmaA[c], (1.0 - a) * sigmaTPrime, 1e-4 * sigmaTPrime) << c;
        EXPECT_NEAR(s->zr[c], 1.0 / sigmaTPrime, 1e-4 / sigmaTPrime) << c;
        EXPECT_NEAR(s->zv[c], (3.0 + 4.0 * A) / (3.0 * sigmaTPrime), 1e-4 / sigmaTPrime) << c;
        EXPECT_FLOAT_EQ(s->blurFactor[c], 1.0f);
        // phase_function 0: sigma_s = sigma_s', so the single albedo is the reduced one.
        EXPECT_NEAR(s->singleAlbedo[c], a, 1e-6) << c;
    }
    EXPECT_EQ(s->secondary, 0);
    quiltest::expectColorNear(s->color, Color(s->rd[0], s->rd[1], s->rd[2]), 1e-7f, "colour: rd alone");
    m.release(s);
}

// A phase function of +-1 is kept just inside the open interval: finite coefficients and lobe.
TEST(SSSHit, DeltaPhaseFunctionStaysFinite) {
    for (float g : {1.0f, -1.0f, 5.0f}) {
        SSSMaterial m;
        m.set("phase_function", ParamItem::fromFloat(g));
        m.begin();
        FastSSS2BSDF* s = m.hit();
        for (int c = 0; c < 3; ++c) {
            EXPECT_TRUE(std::isfinite(s->sigmaT[c]) && std::isfinite(s->singleAlbedo[c])) << g << " " << c;
            EXPECT_TRUE(std::isfinite(s->halfSigmaS[c])) << g << " " << c;
        }
        m.release(s);
    }
}

// The lowest rate blurs as rate -1023 does: the footprint's blur passes every radius.
TEST(SSSHit, LowestPrepassRateBlursAsTheLargestPowerOfTwo) {
    for (int rate : {INT_MIN, -1023}) {
        SSSMaterial m;
        m.set("prepass_rate", ParamItem::fromInt(rate));
        m.begin();
        QuilContext& sc = m.context();
        sc.dPdx = Vector(0.001f, 0.0f, 0.0f);
        FastSSS2BSDF* s = m.hit();
        for (int c = 0; c < 3; ++c) EXPECT_EQ(s->blurFactor[c], 0.0f) << rate << " " << c;
        m.release(s);
    }
}

// prepass_blur 1.2 and rate -1 give rb = 4.8 |dP|; |dP| makes rb twice the smallest radius.
TEST(SSSHit, BlurEnlargesRadiiAndLightsTheRestDirectly) {
    SSSMaterial m;
    m.set("single_scatter", ParamItem::fromInt(0));
    m.begin();
    QuilContext& sc = m.context();
    sc.dPdx = Vector(0.007f / 4.8f, 0.0f, 0.0f);
    sc.dPdy = Vector(0.0f, 0.001f, 0.0f);
    FastSSS2BSDF* s = m.hit();
    const double radius[3] = {0.0184, 0.0104, 0.0035};
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(s->blurFactor[c], 0.5f, 1e-5f);
        EXPECT_NEAR(s->sigmaTr[c], 1.0 / (2.0 * radius[c]), 1e-3 / radius[c]) << c;
    }
    Color light(1.0f, 2.0f, 4.0f), raw = light;
    const Vector dir(0.0f, 0.6f, 0.8f);  // cosine 0.8
    const Color term = s->eval(sc, dir, light, raw, 1e18f, 1);
    quiltest::expectColorNear(term, Color(s->rd[0] * 0.4f, s->rd[1] * 0.8f, s->rd[2] * 1.6f), 1e-6f, "unresolved share");
    EXPECT_EQ(light, Color());
    EXPECT_EQ(raw, Color());
    s->lightFinished(0);
    EXPECT_EQ(s->lightTotal, term);
    m.release(s);

    // Without the blur no direct share is lit; a light below the surface is passed on untouched.
    sc.dPdx = sc.dPdy = Vector();
    s = m.hit();
    light = raw = Color(1.0f, 1.0f, 1.0f);
    EXPECT_EQ(s->eval(sc, dir, light, raw, 1e18f, 1), Color());
    EXPECT_EQ(light, Color());
    light = Color(1.0f, 1.0f, 1.0f);
    EXPECT_EQ(s->eval(sc, Vector(0.0f, 0.6f, -0.8f), light, raw, 1e18f, 1), Color());
    EXPECT_EQ(light, Color(1.0f, 1.0f, 1.0f));
    m.release(s);
}

// A radius channel that is not above 0 takes no part in the blur and scatters nothing, as a
// radius of 0: every factor and every light term stays finite.
TEST(SSSHit, RadiiNotAbove0ScatterNothing) {
    const struct {
        const char* name;
        ParamItem value;
        int zeroChannels;  // bit c: channel c has no radius
    } cases[] = {{"scatter_radius", ParamItem::fromColor(Color(1.0f, -1.0f, 1.0f)), 2},
                 {"scatter_radius", ParamItem::fromColor(Color(std::nanf(""), 1.0f, 1.0f)), 1},
                 {"scatter_radius_mult", ParamItem::fromFloat(-1.0f), 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SSSMaterial m;
        m.set(c.name, c.value);
        m.begin();
        QuilContext& sc = m.context();
        sc.dPdx = Vector(0.01f, 0.0f, 0.0f);
        FastSSS2BSDF* s = m.hit();
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_TRUE(std::isfinite(s->blurFactor[ch]) && s->blurFactor[ch] >= 0.0f) << ch;
            if (c.zeroChannels & (1 << ch)) {
                EXPECT_EQ(s->sigmaTr[ch], 0.0f) << ch;
            }
        }
        Color light(1.0f, 1.0f, 1.0f), raw = light;
        const Color term = s->eval(sc, Vector(0.0f, 0.6f, 0.8f), light, raw, 1e18f, 1);
        EXPECT_TRUE(std::isfinite(term.r) && std::isfinite(term.g) && std::isfinite(term.b));
        m.release(s);
    }
}

// An ior below 1 (whose diffuse Fresnel term is defined) or one that is not above 0 shades
// finite colours: a light or view with no refracted path adds no single scattering.
TEST(SSSHit, IORsBelow1ShadeFiniteColours) {
    for (float ior : {0.8f, 0.0f, -1.0f, std::nanf("")}) {
        SCOPED_TRACE(ior);
        SSSMaterial m;
        m.set("ior", ParamItem::fromFloat(ior));
        m.begin();
        if (!(ior > 0.0f)) {
            EXPECT_EQ(m.profile().ior, 1.5f);
        }
        QuilContext& sc = m.context();
        for (const Vector& dir : {Vector(0.0f, 0.0f, 1.0f), normalize(Vector(0.0f, 0.6f, 0.8f)),
                                  normalize(Vector(0.9f, 0.0f, 0.2f)), normalize(Vector(0.0f, -0.99f, 0.1f))}) {
            FastSSS2BSDF* s = m.hit();
            for (int ch = 0; ch < 3; ++ch) EXPECT_TRUE(std::isfinite(s->rd[ch])) << ch;
            Color light(1.0f, 1.0f, 1.0f), raw = light;
            const Color term = s->eval(sc, dir, light, raw, 1e18f, 1);
            EXPECT_TRUE(std::isfinite(term.r) && std::isfinite(term.g) && std::isfinite(term.b)) << dir.x << " " << dir.z;
            m.release(s);
        }
    }
}

TEST(SSSHit, SecondaryRaysTakeTheLambertPath) {
    SSSMaterial m;
    m.set("diffuse_reflectance", ParamItem::fromAColor(AColor(Color(0.2f, 0.4f, 0.6f), 1.0f)));
    m.begin();
    struct Case {
        const char* what;
        int rayFlags, giDepth, secondary;
    } cases[] = {{"camera", 0x1, 0, 0},        {"GI ray", 0x11, 0, 1},  {"caustics", 0x21, 0, 1},
                 {"bit 0x40000", 0x40001, 0, 1}, {"GI depth", 0x1, 1, 1}, {"reflection", 0x2, 0, 1}};
    for (const Case& c : cases) {
        QuilContext& sc = m.context();
        sc.rayFlags = c.rayFlags;
        sc.giDepth = c.giDepth;
        FastSSS2BSDF* s = m.hit();
        EXPECT_EQ(s->secondary, c.secondary) << c.what;
        if (c.secondary) {
            EXPECT_EQ(s->color, Color(0.2f, 0.4f, 0.6f)) << c.what;
            Color light(1.0f, 1.0f, 1.0f), raw = light;
            quiltest::expectColorNear(s->eval(sc, Vector(0.0f, 0.6f, 0.8f), light, raw, 1e18f, 1),
                                      Color(0.16f, 0.32f, 0.48f), 1e-6f, c.what);
            sc.diffuseLighting = Color(2.0f, 2.0f, 2.0f);
            s->traceForward(sc, 1);
            quiltest::expectColorNear(sc.mtlResult.color, Color(0.4f, 0.8f, 1.2f), 1e-6f, c.what);
        }
        m.release(s);
    }
}

// Final render without a map: single_scatter 0 leaves rd x diffuse lighting (scatter_gi off) or
// nothing (on); single_scatter 1 adds singleAlbedo F x diffuse lighting.
TEST(SSSHit, DiffuseLightingBySwitches) {
    struct Case {
        int single, scatterGI;
    } cases[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (const Case& c : cases) {
        SSSMaterial m;
        m.set("single_scatter", ParamItem::fromInt(c.single));
        m.set("scatter_gi", ParamItem::fromBool(c.scatterGI != 0));
        m.set("front_scatter", ParamItem::fromBool(false));
        m.set("back_scatter", ParamItem::fromBool(false));
        m.begin();
        QuilContext& sc = m.context();
        sc.diffuseLighting = Color(1.0f, 2.0f, 3.0f);
        FastSSS2BSDF* s = m.hit();
        const float F = m.profile().singleScatterFresnel;
        Color want, colour;
        for (int i = 0; i < 3; ++i) {
            const float share = (c.single ? s->singleAlbedo[i] * F : 0.0f) + (c.scatterGI ? 0.0f : s->rd[i]);
            colour[i] = share;
            want[i] = share * sc.diffuseLighting[i];
        }
        const std::string what = "single " + std::to_string(c.single) + " gi " + std::to_string(c.scatterGI);
        quiltest::expectColorNear(s->color, colour, 1e-6f, what);
        s->traceForward(sc, 1);
        quiltest::expectColorNear(sc.mtlResult.color, want, 1e-6f, what);
        EXPECT_EQ(sc.mtlResult.alpha, Color(1.0f, 1.0f, 1.0f));
        m.release(s);
    }
}

TEST(SSSHit, ShadowRaysAndDarkPathsShadeBlack) {
    SSSMaterial m;
    m.begin();
    QuilContext& sc = m.context();
    sc.diffuseLighting = Color(1.0f, 1.0f, 1.0f);
    FastSSS2BSDF* s = m.hit();
    for (int variant = 0; variant < 2; ++variant) {
        sc.rayFlags = variant ? QuilContext::RAY_SHADOW | 1 : 1;
        sc.filterColor = variant ? Color(1.0f, 1.0f, 1.0f) : Color(1e-7f, 0.0f, 0.0f);
        s->traceForward(sc, 1);
        EXPECT_EQ(sc.mtlResult.color, Color()) << variant;
        EXPECT_EQ(sc.mtlResult.alpha, Color(1.0f, 1.0f, 1.0f)) << variant;
    }
    m.release(s);
}

}  // namespace
