// The particle sprite shape, the billboard particle and the normal map of quil_TexXSI through
// the host. Expected values come from the falloff, shape and frame formulas evaluated here.
#include <cmath>

#include <gtest/gtest.h>

#include "qutils/ObjectShadeInstance.h"
#include "textures/single/common/tests/ProceduralTestScene.h"
#include "textures/xsi/XsiValueNoise.h"

using namespace QUtils;

namespace {

const AColor sprite(0.2f, 0.4f, 0.6f, 0.8f);

struct ShapeScene : ProceduralTestScene {
    ShapeScene() : ProceduralTestScene("TexXSI", "TexParticleShape") { setColor(texture, "clr_txt", sprite); }
};

TEST(TexParticleShape, DefaultsReturnTheBaseColour) {
    ShapeScene s;
    s.begin();
    for (float u : {-1.0f, 0.0f, 0.5f, 0.93f, 3.0f}) expectColor(s.at(u, 1.0f - u), sprite, 0.0f);

    ProceduralTestScene unset("TexXSI", "TexParticleShape");
    unset.begin();
    expectColor(unset.at(0.3f, 0.7f), AColor(0.5f, 0.5f, 0.5f, 1.0f), 0.0f);
    AColor min, max;
    unset.range(min, max);
    expectColor(min, AColor(0.0f, 0.0f, 0.0f, 0.0f), 0.0f);
    expectColor(max, AColor(0.5f, 0.5f, 0.5f, 1.0f), 0.0f);
}

// The falloff about (0.5, 0.5) at radius r (r = 1 at a uv distance of 0.5), on the alpha.
TEST(TexParticleShape, Falloff) {
    const float a5 = 0.5f;  // A at r = 0.5 with start 0 and end 1
    struct Case {
        const char* what;
        int type;
        float start, end, exponent, r, factor;
    };
    const Case cases[] = {
        {"linear at the centre", 1, 0.0f, 1.0f, 3.0f, 0.0f, 1.0f},
        {"linear halfway", 1, 0.0f, 1.0f, 3.0f, 0.5f, a5},
        {"linear at the end", 1, 0.0f, 1.0f, 3.0f, 1.0f, 0.0f},
        {"linear beyond", 1, 0.0f, 1.0f, 3.0f, 1.6f, 0.0f},
        {"reversed: 0 in the middle", 1, 1.0f, 0.0f, 3.0f, 0.0f, 0.0f},
        {"reversed halfway", 1, 1.0f, 0.0f, 3.0f, 0.5f, 0.5f / 1.001f},
        {"reversed beyond 1.001", 1, 1.0f, 0.0f, 3.0f, 1.002f, 1.0f},
        {"square", 2, 0.0f, 1.0f, 3.0f, 0.5f, 0.75f},
        {"smooth", 3, 0.0f, 1.0f, 3.0f, 0.5f, std::sqrt(0.5f)},
        {"cubic", 4, 0.0f, 1.0f, 3.0f, 0.5f, 0.875f},
        // An exponent below 0.001 counts as 0.001.
        {"cubic, exponent raised", 4, 0.0f, 1.0f, -5.0f, 0.5f, 1.0f - std::pow(0.5f, 0.001f)},
        {"smoothstep", 5, 0.0f, 1.0f, 3.0f, 0.5f, 0.5f},
        {"rate", 6, 0.0f, 1.0f, 3.0f, 0.5f, (1.0f - std::exp(-2.0f)) / (1.0f - std::exp(-4.0f))},
        {"no type", 7, 0.0f, 1.0f, 3.0f, 0.5f, 1.0f},
        {"a start past the radius", 1, 0.6f, 1.0f, 3.0f, 0.5f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShapeScene s;
        s.setInt(s.texture, "Falloff", c.type);
        s.setFloat(s.texture, "FalloffStart", c.start);
        s.setFloat(s.texture, "FalloffEnd", c.end);
        s.setFloat(s.texture, "Exponent", c.exponent);
        s.begin();
        const AColor at = s.at(0.5f, 0.5f - 0.5f * c.r);
        expectColor(at, AColor(sprite.color, sprite.alpha * c.factor), 2e-6f);
    }
}

TEST(TexParticleShape, FactorsGoWhereTheyAreAsked) {
    ShapeScene s;
    s.setInt(s.texture, "Falloff", 1);
    s.setInt(s.texture, "FalloffRGB", 1);
    s.setInt(s.texture, "FalloffRGBInvert", 1);
    s.setInt(s.texture, "FalloffAlphaInvert", 1);
    s.begin();
    // r = 0.25: f = 0.75, inverted 0.25 on both.
    expectColor(s.at(0.625f, 0.5f), sprite * 0.25f, 1e-6f);
}

// Shapes about (0.5, 0.5) on the alpha; w and a are twice the uv offsets.
TEST(TexParticleShape, Shapes) {
    const float stepAt07 = (1.0f - 1.0f / 0.7f) * 0.4f / (0.4f - 1.0f);
    struct Case {
        const char* what;
        int shape;
        float w, a, value;
    };
    const Case cases[] = {
        {"star on the u axis", 3, 0.6f, 0.0f, 1.0f},
        {"star on the v axis", 3, 0.0f, -0.4f, 1.0f},
        {"star on a diagonal", 3, 0.4f, 0.4f, 0.0f},
        {"star on the other diagonal", 3, -0.3f, 0.3f, 0.0f},
        {"star at the centre", 3, 0.0f, 0.0f, 1.0f},
        {"star outside the disc", 3, 0.9f, 0.9f, 0.0f},
        {"step inside", 1, 0.3f, 0.0f, 1.0f},
        {"step edge", 1, 0.7f, 0.0f, stepAt07},
        {"step outside", 1, 1.1f, 0.0f, 0.0f},
        {"sine", 2, 0.5f, 0.0f, std::fmax(0.0f, std::sin(1.5707964f * 11.0f * 0.5f))},
        {"beam inside", 4, 0.01f, 0.9f, 1.0f},
        {"beam edge", 4, 0.5f, 0.0f, (1.0f - 1.0f / 0.5f) * 0.02f / (0.02f - 1.0f)},
        {"symmetry", 5, 0.1f, -0.05f, 1.0f - 0.5f / 1.4142135f},
        {"symmetry outside", 5, 0.1f, 0.3f, 0.0f},
        {"noise", 6, 0.3f, -0.7f, xsiValueNoise(0.3f, -0.7f, 0.0f)},
        {"none", 0, 0.3f, 0.3f, 1.0f},
        {"unknown", 12, 0.3f, 0.3f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShapeScene s;
        s.setInt(s.texture, "Shape", c.shape);
        s.begin();
        expectColor(s.at(0.5f + c.w / 2.0f, 0.5f + c.a / 2.0f), AColor(sprite.color, sprite.alpha * c.value), 2e-6f);
    }
}

// Turbulence and fractal sums written out; degenerate settings give a number, not NaN. Far
// out (fractal octaves past 2^31, a huge noise scale) the noise wraps with its table.
TEST(TexParticleShape, TurbulenceAndFractal) {
    const float w = 0.46875f, a = -0.3125f;  // exact through the uv offsets, as far noise needs
    const auto n = [&](float k) { return xsiValueNoise(w * k, a * k, 0.0f); };
    // FracScale 0.4, ratio 2 and weight 1: octave i at 0.4 * 2^i weighs 2^-i.
    // Weights growing by 2^20 an octave: the eighth, 2^140, is past the float range.
    const auto growingFractal = [&]() {
        float sum = 0.0f, weights = 0.0f, g = 1.0f, k = 0.4f;
        for (int i = 0; i < 7; ++i, g *= 1048576.0f, k *= 2.0f) {
            sum += n(k) * g;
            weights += g;
        }
        return sum / weights;
    };
    const auto fractal = [&](int octaves) {
        float sum = 0.0f, weights = 0.0f, g = 1.0f, k = 0.4f;
        for (int i = 0; i < octaves; ++i, g *= 0.5f, k *= 2.0f) {
            sum += n(k) * g;
            weights += g;
        }
        return sum / weights;
    };
    struct Case {
        const char* what;
        int shape;
        float lo, hi, granular;
        int octaves;
        float value;
        float noiseScale = 1.0f;
        float fracWeight = 1.0f;
    };
    const Case cases[] = {
        // Octaves at 1 and 2 (4 is not below the high frequency).
        {"turbulence", 7, 1.0f, 4.0f, 1.0f, 4, (n(1.0f) + n(2.0f) / 2.0f) / 1.5f},
        {"turbulence, frequencies swapped and negative", 7, -4.0f, 1.0f, 1.0f, 4, (n(1.0f) + n(2.0f) / 2.0f) / 1.5f},
        {"turbulence without an octave", 7, 2.0f, 2.0f, 1.0f, 4, 0.0f},
        // A quarter of the high frequency rounds to 0: the low one cannot grow.
        {"turbulence whose low frequency stays 0", 7, 0.0f, 1e-45f, 1.0f, 4, 0.0f},
        // A quarter of it is the smallest float, whose weight 1 / f overflows.
        {"turbulence whose first weight overflows", 7, 0.0f, 1e-44f, 1.0f, 4, 0.0f},
        // FracScale 0.4; ratio 2 and weight 1: octave weights 1, 1/2, 1/4, 1/8.
        {"fractal", 8, 1.0f, 4.0f, 2.0f, 4,
         (n(0.4f) + n(0.8f) * 0.5f + n(1.6f) * 0.25f + n(3.2f) * 0.125f) / 1.875f},
        {"fractal, one octave", 8, 1.0f, 4.0f, 2.0f, 1, n(0.4f)},
        {"fractal, ratio 0", 8, 1.0f, 4.0f, 0.0f, 4, n(0.4f)},
        {"fractal, negative ratio", 8, 1.0f, 4.0f, -3.0f, 4, n(0.4f)},
        {"fractal, 34 octaves", 8, 1.0f, 4.0f, 2.0f, 34, fractal(34)},
        {"fractal, 40 octaves", 8, 1.0f, 4.0f, 2.0f, 40, fractal(40)},
        {"fractal, weights past the float range", 8, 1.0f, 4.0f, 2.0f, 64, growingFractal(), 1.0f, -20.0f},
        {"noise at scale 1e10", 6, 1.0f, 4.0f, 1.0f, 4, n(1e10f), 1e10f},
        {"noise at scale 1e30", 6, 1.0f, 4.0f, 1.0f, 4, n(1e30f), 1e30f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShapeScene s;
        s.setInt(s.texture, "Shape", c.shape);
        s.setFloat(s.texture, "TurbLoFreq", c.lo);
        s.setFloat(s.texture, "TurbHiFreq", c.hi);
        s.setFloat(s.texture, "FracWeight", c.fracWeight);
        s.setFloat(s.texture, "FracGranular", c.granular);
        s.setInt(s.texture, "FracOctave", c.octaves);
        s.setFloat(s.texture, "NoiseScale", c.noiseScale);
        s.begin();
        const AColor at = s.at(0.5f + w / 2.0f, 0.5f + a / 2.0f);
        expectColor(at, AColor(sprite.color, sprite.alpha * c.value), 2e-6f);
        // Every one is a weighted mean of noise values.
        EXPECT_GE(at.alpha, 0.0f);
        EXPECT_LE(at.alpha, sprite.alpha);
    }
}

// An octave count from the scene is capped at 64: a billion octaves give the 64-octave sum.
TEST(TexParticleShape, FractalOctavesAreCapped) {
    const float w = 0.2f, a = 0.1f;
    float x = w * 0.4f, y = a * 0.4f, j = 0.0f, k = 0.0f, g = 1.0f;
    for (int i = 0; i < 64; ++i) {
        j += xsiValueNoise(x, y, 0.0f) * g;
        k += g;
        g *= 0.5f;
        x *= 1.01f;
        y *= 1.01f;
    }
    ShapeScene s;
    s.setInt(s.texture, "Shape", 8);
    s.setFloat(s.texture, "FracGranular", 1.01f);
    s.setFloat(s.texture, "FracWeight", float(std::log(2.0) / std::log(1.01)));
    s.setInt(s.texture, "FracOctave", 1000000000);
    s.begin();
    EXPECT_NEAR(s.at(0.5f + w / 2.0f, 0.5f + a / 2.0f).alpha, sprite.alpha * j / k, 1e-5f);
}

TEST(TexBillboardParticle, OneColourForAnyInput) {
    ProceduralTestScene s("TexXSI", "TexBillboardParticle");
    s.setColor(s.texture, "clr_txt", AColor(0.1f, 0.9f, 0.3f, 0.4f));
    s.setColor(s.texture, "AmbientClr", AColor(1.0f, 1.0f, 1.0f, 1.0f));
    s.setInt(s.texture, "UseShading", 1);
    s.setFloat(s.texture, "ColourBurn", 0.7f);
    s.begin();
    const AColor darkRed(0.5f, 0.0f, 0.0f, 1.0f);
    for (float u : {-3.0f, 0.0f, 0.5f, 12.0f}) expectColor(s.at(u, u * 0.5f), darkRed, 0.0f);
    AColor min, max;
    s.range(min, max);
    expectColor(min, darkRed, 0.0f);
    expectColor(max, darkRed, 0.0f);
}

// Vectors turned by +90 degrees about z both into and out of object space, so each use shows.
class TurnedObject : public ObjectShadeInstance {
public:
    PluginBase* getPlugin() override { return nullptr; }
    Vector getObjectPoint(QuilContext&) override { return Vector(); }
    Vector worldToObjectVector(QuilContext&, const Vector& v) override { return turn(v); }
    Vector worldToObjectPoint(QuilContext&, const Vector& p) override { return p; }
    Vector objectToWorldVector(QuilContext&, const Vector& v) override { return turn(v); }
    Vector objectToWorldPoint(QuilContext&, const Vector& p) override { return p; }
    Vector getVelocity(QuilContext&) override { return Vector(); }
    TracePoint getWorldPoint(QuilContext& rc) override { return rc.shadePoint; }

private:
    static Vector turn(const Vector& v) { return Vector(-v.y, v.x, v.z); }
};

struct NormalMapScene : ProceduralTestScene {
    NormalMapScene() : ProceduralTestScene("TexXSI", "TexXSINormalMap") {}
    AColor shade(bool turned = false) {
        QuilContext rc = context();
        rc.smoothNormal = Vector(0.0f, 0.0f, 2.0f);
        TurnedObject object;
        PluginBase instance;
        instance.addInterface(&object, 0);
        if (turned) rc.shadeInstance = &instance;
        return at(rc);
    }
};

// Normal (0, 0, 2) and, biased, the tangent (1, 0.5, 0.5) = (1, 0, 0): bitangent (0, 1, 0).
TEST(TexXSINormalMap, TangentFrame) {
    struct Case {
        const char* what;
        AColor map;
        float direction;  // red of "dir_tex"; negative: unconnected
        bool turned;
        Vector expected;
    };
    const Case cases[] = {
        {"straight up is the unit normal", AColor(0.5f, 0.5f, 1.0f, 1.0f), -1.0f, false, Vector(0.0f, 0.0f, 1.0f)},
        {"straight up through the object", AColor(0.5f, 0.5f, 1.0f, 1.0f), -1.0f, true, Vector(0.0f, 0.0f, 1.0f)},
        {"along the tangent", AColor(1.0f, 0.5f, 0.5f, 1.0f), -1.0f, false, Vector(1.0f, 0.0f, 0.0f)},
        {"along the bitangent", AColor(0.5f, 1.0f, 0.5f, 1.0f), -1.0f, false, Vector(0.0f, 1.0f, 0.0f)},
        {"red 0 mirrors the tangent", AColor(1.0f, 0.5f, 0.5f, 1.0f), 0.0f, false, Vector(-1.0f, 0.0f, 0.0f)},
        {"red 0 mirrors the bitangent", AColor(0.5f, 1.0f, 0.5f, 1.0f), 0.0f, false, Vector(0.0f, -1.0f, 0.0f)},
        {"red 0 keeps the normal part", AColor(0.5f, 0.5f, 1.0f, 1.0f), 0.0f, false, Vector(0.0f, 0.0f, 1.0f)},
        // The tangent turns into object space, the result back out.
        {"along the tangent through the object", AColor(1.0f, 0.5f, 0.5f, 1.0f), -1.0f, true,
         Vector(-1.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NormalMapScene s;
        s.setColor(s.texture, "xsi_color", c.map);
        s.setColor(s.texture, "tangents", AColor(1.0f, 0.5f, 0.5f, 1.0f));
        if (c.direction >= 0.0f) s.setColor(s.texture, "dir_tex", AColor(c.direction, 0.0f, 0.0f, 1.0f));
        s.begin();
        expectColor(s.shade(c.turned), AColor(Color(c.expected.x, c.expected.y, c.expected.z), 0.0f), 1e-6f);
    }
}

// Without a frame (a zero tangent, or one along the normal) the unit normal, alpha 0.
TEST(TexXSINormalMap, NoFrameGivesTheNormal) {
    NormalMapScene unbiased;
    unbiased.setColor(unbiased.texture, "xsi_color", AColor(1.0f, 0.0f, 0.0f, 1.0f));
    unbiased.setInt(unbiased.texture, "TangentsAreUnbiased", 1);
    unbiased.begin();
    expectColor(unbiased.shade(), AColor(0.0f, 0.0f, 1.0f, 0.0f), 0.0f);

    // Biased, without a tangent input: the tangent is zero, not a decoded black (-1, -1, -1).
    NormalMapScene untangented;
    untangented.setColor(untangented.texture, "xsi_color", AColor(0.75f, 0.5f, 0.5f, 1.0f));
    untangented.begin();
    expectColor(untangented.shade(), AColor(0.0f, 0.0f, 1.0f, 0.0f), 0.0f);

    NormalMapScene parallel;
    parallel.setColor(parallel.texture, "xsi_color", AColor(1.0f, 0.5f, 0.5f, 1.0f));
    parallel.setColor(parallel.texture, "tangents", AColor(0.5f, 0.5f, 1.0f, 1.0f));
    parallel.begin();
    expectColor(parallel.shade(), AColor(0.0f, 0.0f, 1.0f, 0.0f), 0.0f);
}

TEST(TexXSINormalMap, UnbiasedDecodingAndRange) {
    NormalMapScene s;
    s.setInt(s.texture, "TangentsAreUnbiased", 1);
    s.setColor(s.texture, "xsi_color", AColor(0.6f, 0.0f, 0.8f, 1.0f));
    s.setColor(s.texture, "tangents", AColor(0.0f, 3.0f, 0.0f, 1.0f));
    s.begin();
    // T = (0, 1, 0), B = N x T = (-1, 0, 0) normalised.
    expectColor(s.shade(), AColor(0.0f, 0.6f, 0.8f, 0.0f), 1e-6f);
    AColor min, max;
    s.range(min, max);
    expectColor(min, AColor(0.0f, 0.0f, 0.0f, 1.0f), 0.0f);
    expectColor(max, AColor(0.6f, 3.0f, 0.8f, 1.0f), 0.0f);

    NormalMapScene unconnected;
    unconnected.begin();
    unconnected.range(min, max);
    expectColor(min, AColor(0.0f, 0.0f, 0.0f, 0.0f), 0.0f);
    expectColor(max, AColor(1.0f, 1.0f, 1.0f, 1.0f), 0.0f);
}

}  // namespace
