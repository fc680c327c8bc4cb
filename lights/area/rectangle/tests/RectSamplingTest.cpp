// Sampling of the rectangle light as the area-light base drives it: solid angles, the
// distribution of untextured samples, the irradiance they estimate, and the edge cases of the
// shading point's position and the light's switches.
#include <random>

#include "RectLightTestSupport.h"

namespace {

using namespace recttest;

// Checks the light's sampler against independent formulas for the solid angle and form factor of a
// rectangle, and against a numerical integral when a texture is used. The corners run around the
// outline, as those formulas need, and take half sizes like the light's own parameters. A test
// prepares a scene, builds a sampler for one shading point, and compares its weight (solid angle
// over pi), the density of its draws (2 pi over solid angle) and its irradiance estimate. Those
// two relations recur throughout, so a change to the normalisation shows up in several tests at
// once.
std::vector<TracePoint> corners(double u, double v, double z = 0.0) {
    return {TracePoint(-u, -v, z), TracePoint(u, -v, z), TracePoint(u, v, z), TracePoint(-u, v, z)};
}

struct Viewpoint {
    const char* name;
    Vector point, normal;
};

// The form factor formula does not clip at the horizon, so a new entry must keep the whole
// rectangle on the side its normal points to. The grazing point looks along -x from x = 4, which
// leaves the light fully in view.
const Viewpoint viewpoints[] = {
    {"in front", Vector(0.0f, 0.0f, -2.0f), Vector(0.0f, 0.0f, 1.0f)},
    {"off axis", Vector(1.5f, 0.8f, -1.0f), Vector(0.0f, 0.0f, 1.0f)},
    {"near grazing", Vector(4.0f, 0.0f, -0.3f), Vector(-1.0f, 0.0f, 0.0f)},
};

TEST(RectSampling, SolidAngleAndIrradianceMatchTheAnalyticValues) {
    RectScene scene;
    scene.set("u_size", ParamItem::fromFloat(1.0f));
    scene.set("v_size", ParamItem::fromFloat(0.5f));
    scene.begin();
    for (const Viewpoint& view : viewpoints) {
        QuilContext sc = scene.at(view.point, view.normal);
        const double omega = quadSolidAngle(corners(1.0, 0.5), TracePoint(view.point));
        Sampling s(scene, sc);
        // From the first viewpoint, two units away, the solid angle is about 0.435 and the weight
        // about 0.138.
        EXPECT_NEAR(s.sampler->weight, omega / PI, 1e-4 * omega / PI) << view.name;
        // The light is centred at the origin, so the direction back to the origin is sure to meet
        // it.
        const float factor = scene.area()->getSolidAngleFactor(view.point, normalize(-view.point), 0.0);
        EXPECT_NEAR(2.0 * PI / factor, omega, 1e-4 * omega) << view.name;
        const double expected = polygonFormFactor(corners(1.0, 0.5), TracePoint(view.point),
                                                  TracePoint(view.normal));
        // The estimate includes the cosine at the shading point, which the weight does not, so it
        // is compared with the form factor.
        EXPECT_NEAR(s.estimate(200), expected, 1e-3 * expected) << view.name;
    }
}

// Sorts draws into a grid of 6 by 6 cells and tests the counts against the solid angle of each
// cell. Cells of equal area do not get equal counts, because the point is off centre.
TEST(RectSampling, PointsAreDistributedBySolidAngle) {
    RectScene scene;
    scene.begin();
    const Vector x(0.7f, -0.4f, -1.5f);
    QuilContext sc = scene.at(x, Vector(0.0f, 0.0f, 1.0f));
    Sampling s(scene, sc);
    const int cells = 6, draws = 60000;
    std::vector<int> counts(cells * cells, 0);
    // A fixed seed keeps the statistic the same from run to run.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    int rejected = 0;
    for (int n = 0; n < draws; ++n) {
        AreaLightSample sample;
        // A draw may be refused; it is left out of the counts, and the check after the loop allows
        // fewer than 60 of them.
        if (!s.point(uniform(rng), uniform(rng), sample)) {
            ++rejected;
            continue;
        }
        EXPECT_NEAR(sample.point.z, 0.0f, 1e-5f);
        // Maps -1..1 to 0..6, so x = 0.5 falls into cell 4. The minimum keeps a point on the far
        // edge, x = 1, in cell 5, and truncation keeps one slightly below -1 in cell 0.
        const int i = std::min(cells - 1, int((sample.point.x + 1.0f) * 0.5f * cells));
        const int j = std::min(cells - 1, int((sample.point.y + 1.0f) * 0.5f * cells));
        ++counts[size_t(j * cells + i)];
    }
    EXPECT_LT(rejected, draws / 1000);
    const double omega = quadSolidAngle(corners(1.0, 1.0), TracePoint(x));
    double chi2 = 0.0;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const double x0 = -1.0 + 2.0 * i / cells, x1 = x0 + 2.0 / cells;
            const double y0 = -1.0 + 2.0 * j / cells, y1 = y0 + 2.0 / cells;
            const std::vector<TracePoint> cell = {TracePoint(x0, y0, 0), TracePoint(x1, y0, 0), TracePoint(x1, y1, 0),
                                                  TracePoint(x0, y1, 0)};
            // The expectation is scaled to the accepted draws, so both sides have the same total;
            // that one constraint leaves 35 degrees of freedom for 36 cells.
            const double expected = (draws - rejected) * quadSolidAngle(cell, TracePoint(x)) / omega;
            const double d = counts[size_t(j * cells + i)] - expected;
            chi2 += d * d / expected;
        }
    EXPECT_LT(chi2, 66.6);  // 99.9 % point of chi-square with 35 degrees of freedom
}

TEST(RectSampling, SidesAndDistance) {
    // The third entry is double-sided and still dark, since a rectangle seen edge-on covers no
    // solid angle. In the last, an area of 4 at a distance of 2e4 gives 4 / 4e8 = 1e-8 steradian,
    // below the limit.
    const struct {
        const char* name;
        Vector point, normal;
        int doubleSided;
        bool lit;
    } cases[] = {
        {"behind a one-sided light", Vector(0.3f, 0.2f, 2.0f), Vector(0, 0, -1), 0, false},
        {"behind a double-sided light", Vector(0.3f, 0.2f, 2.0f), Vector(0, 0, -1), 1, true},
        {"in the light's plane", Vector(3.0f, 0.0f, 0.0f), Vector(-1, 0, 0), 1, false},
        {"below 1e-7 steradian", Vector(0.0f, 0.0f, -2e4f), Vector(0, 0, 1), 0, false},
    };
    for (const auto& c : cases) {
        RectScene scene;
        scene.set("doubleSided", ParamItem::fromBool(c.doubleSided != 0));
        scene.begin();
        QuilContext sc = scene.at(c.point, c.normal);
        Sampling s(scene, sc);
        EXPECT_EQ(s.sampler->weight > 0.0f, c.lit) << c.name;
        // The comparisons below divide by the solid angle or need a valid sample, so they make
        // sense for lit points alone.
        if (!c.lit)
            continue;
        // From behind the triangles run the other way round and still cover the rectangle.
        const double omega = quadSolidAngle(corners(1.0, 1.0), TracePoint(c.point));
        // Emitting from both sides does not double the weight, because a point sees one side at a
        // time.
        EXPECT_NEAR(s.sampler->weight, omega / PI, 1e-4 * omega / PI) << c.name;
        EXPECT_NEAR(2.0 * PI / scene.area()->getSolidAngleFactor(c.point, normalize(-c.point), 0.0), omega,
                    1e-4 * omega);
        AreaLightSample sample;
        ASSERT_TRUE(s.point(0.3f, 0.6f, sample)) << c.name;
        EXPECT_NEAR(sample.point.z, 0.0f, 1e-5f);
        EXPECT_NEAR(s.estimate(100), polygonFormFactor(corners(1, 1), TracePoint(c.point), TracePoint(c.normal)),
                    2e-3);
    }
}

TEST(RectSampling, SwitchesShapeTheSampleColour) {
    const Vector x(0.2f, 0.1f, -1.0f), n(0, 0, 1);
    // noDecay: weight 1, the scale untouched.
    {
        RectScene scene;
        scene.set("noDecay", ParamItem::fromBool(true));
        scene.begin();
        QuilContext sc = scene.at(x, n);
        // The sampler is driven by hand here, so that the scale passed to initSample can be
        // inspected afterwards. It has to be prepared first and is returned to the light that made
        // it.
        PhotoAreaLightSampler* sampler = scene.area()->newAdaptiveSampler(sc);
        lighttest::RecordingBrdf brdf;
        sampler->prepare(*scene.area(), sc, &brdf, nullptr);
        float scale = 7.0f;
        EXPECT_EQ(sampler->initSample(sc, scale), 1.0f);
        // 7 is an arbitrary value that would reveal a write to the scale.
        EXPECT_EQ(scale, 7.0f);
        scene.area()->deleteAdaptiveSampler(sc, sampler);
    }
    const struct {
        const char* name;
        bool ignoreNormals;
        int portal;
    } cases[] = {{"light normals ignored", true, 0}, {"light normals used", false, 0}, {"portal", true, 1}};
    for (const auto& c : cases) {
        RectScene scene;
        scene.set("color", ParamItem::fromColor(Color(1.0f, 0.5f, 0.25f)));
        scene.set("ignoreLightNormals", ParamItem::fromBool(c.ignoreNormals));
        scene.set("lightPortal", ParamItem::fromInt(c.portal));
        scene.begin();
        QuilContext sc = scene.at(x, n);
        Sampling s(scene, sc);
        AreaLightSample sample;
        ASSERT_TRUE(s.point(0.4f, 0.7f, sample));
        // A portal does not use the light's colour parameter, so its base is white.
        const Color base = c.portal ? Color(1, 1, 1) : Color(1.0f, 0.5f, 0.25f);
        // The light's normal is -z, so the size of the direction's z component is the cosine at
        // the light. With normals ignored the colour is not reduced.
        const float cosLight = c.ignoreNormals ? 1.0f : std::fabs(sample.dir.z);
        EXPECT_NEAR(sample.color.r, base.r * cosLight, 1e-6f) << c.name;
        EXPECT_NEAR(sample.color.b, base.b * cosLight, 1e-6f) << c.name;
        EXPECT_NEAR(sample.density, 2.0 * PI / quadSolidAngle(corners(1, 1), TracePoint(x)), 1e-3) << c.name;
        EXPECT_EQ(sample.normal, Vector(0, 0, -1));
        // The sample's vector keeps its full length from the shading point to the light, while its
        // direction is the same vector normalised.
        const Vector toPoint = sample.point - x;
        EXPECT_NEAR(sample.vector.x, toPoint.x, 1e-6f);
        EXPECT_NEAR(dot(sample.dir, normalize(toPoint)), 1.0f, 1e-6f);
    }
}

// A scale in the transform must enter the size of the light: 0.75 times an axis of length 2 gives
// a half width of 1.5. The weight and the power normalisation both have to see it.
TEST(RectSampling, AnXAxisOfLengthTwoDoublesTheWidth) {
    RectScene scene;
    scene.place(Matrix(Vector(2, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(0, 0, 0));
    scene.set("u_size", ParamItem::fromFloat(0.75f));
    scene.begin();
    const Vector x(0.5f, 0.2f, -1.0f);
    QuilContext sc = scene.at(x, Vector(0, 0, 1));
    Sampling s(scene, sc);
    const double omega = quadSolidAngle(corners(1.5, 1.0), TracePoint(x));
    EXPECT_NEAR(s.sampler->weight, omega / PI, 1e-4 * omega / PI);
    // pi * 2U * 2V with U = 1.5.
    EXPECT_NEAR(scene.area()->getPowerNormalization(0, 0.0), 3.1415927f * 3.0f * 2.0f, 1e-5f);
}

// Textured sampling: the draws' densities agree with the light's density of their direction,
// and the estimate converges to the texture's irradiance, with and without decay.
TEST(RectSampling, TexturedSamplesFollowTheTable) {
    const Vector x(0.3f, -0.2f, -1.2f), n(0, 0, 1);
    // Texel i of 8 along u has colour 1 - (i + 0.5) / 8; the irradiance over pi by quadrature.
    double expected = 0.0;
    // 400 is a multiple of 8, so 50 columns fall in each texel and no cell straddles the edge
    // between two.
    const int q = 400;
    for (int j = 0; j < q; ++j)
        for (int i = 0; i < q; ++i) {
            const double a = (i + 0.5) / q, b = (j + 0.5) / q;
            // For a = 0.37 this is texel 2, with the colour 1 - 2.5 / 8 = 0.6875.
            const double texel = 1.0 - (std::floor(a * 8.0) + 0.5) / 8.0;
            const double px = 2.0 * a - 1.0 - x.x, py = 2.0 * b - 1.0 - x.y, pz = -x.z;
            const double d2 = px * px + py * py + pz * pz;
            // The cosines at the point and at the light are equal, because both normals lie along
            // z; the last factor is the area of one cell of the 2 by 2 rectangle.
            expected += texel * (pz / std::sqrt(d2)) * (pz / std::sqrt(d2)) / d2 * (4.0 / (double(q) * q));
        }
    expected /= PI;
    // The adaptive table changes where the draws go but not what they converge to, so both
    // settings share one expected value.
    for (const bool adaptive : {false, true}) {
        RectScene scene;
        UvwTexture texture;
        scene.useTexture(texture, 8, adaptive ? 1.0f : 0.0f);
        scene.begin();
        QuilContext sc = scene.at(x, n);
        Sampling s(scene, sc);
        AreaLightSample sample;
        ASSERT_TRUE(s.point(0.37f, 0.61f, sample));
        // Asks for the density in the direction just drawn; if the two disagreed, combining light
        // samples with rays that hit the light would be biased.
        const float factor = scene.area()->getSolidAngleFactor(x, sample.dir, 0.0);
        EXPECT_NEAR(sample.density, factor, 1e-3f * factor);
        EXPECT_NEAR(s.estimate(200), expected, 2e-3 * expected) << "adaptive " << adaptive;
    }
    // noDecay: the texel colour is not scaled by the distance factor.
    RectScene scene;
    UvwTexture texture;
    scene.useTexture(texture, 8, 0.0f);
    scene.set("noDecay", ParamItem::fromBool(true));
    scene.begin();
    QuilContext sc = scene.at(x, n);
    Sampling s(scene, sc);
    AreaLightSample sample;
    ASSERT_TRUE(s.point(0.1f, 0.5f, sample));
    // 0.1 * 8 = 0.8 falls into texel 0, so the colour is 0.9375.
    EXPECT_NEAR(sample.color.g, 1.0f - 0.5f / 8.0f, 1e-6f);  // texel 0, inverse density 1, weight 1
}

// The texture is assigned but use_rect_tex keeps its default of false, so sampling and emitted
// colour must both fall back to the plain colour and the density to that of an untextured light.
TEST(RectSampling, TextureSwitchedOffIsIgnored) {
    RectScene scene;
    UvwTexture texture;
    scene.set("rect_tex", ParamItem::fromPlugin(&texture));
    scene.set("color", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
    scene.begin();
    const Vector x(0.2f, 0.1f, -1.0f);
    QuilContext sc = scene.at(x, Vector(0, 0, 1));
    Sampling s(scene, sc);
    AreaLightSample sample;
    ASSERT_TRUE(s.point(0.4f, 0.7f, sample));
    EXPECT_EQ(sample.color, Color(0.5f, 0.5f, 0.5f));
    EXPECT_NEAR(sample.density, 2.0 * PI / quadSolidAngle(corners(1, 1), TracePoint(x)), 1e-3);
    Color emitted, transparency;
    // The flag is set without a traced ray, which suffices here because a plain colour needs no
    // surface coordinates.
    sc.rayHit = 1;
    scene.area()->getEmittedColor(emitted, sc, transparency);
    EXPECT_EQ(emitted, Color(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(transparency, Color());
}

}  // namespace
