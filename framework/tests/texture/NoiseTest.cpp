#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "framework/tests/texture/TextureTestScene.h"
#include "framework/texture/NoiseInterface.h"

using namespace QUtils;

namespace {

TEST(SharedNoise, InterfaceIdentityAndTables) {
    NoiseInterface* noise = new NoiseInterface();
    EXPECT_EQ(noise->getInterfaceID(), InterfaceID(2007110601));
    EXPECT_STREQ(noise->getInterfaceName(), "EXT_COMMON_TEXTURE_NOISE");
    EXPECT_EQ(noise->getPlugin(), nullptr);
    EXPECT_EQ(noise->refCount, 0);

    const int firstPermutations[] = {160, 255, 147, 103};
    for (int i = 0; i < 4; i++) EXPECT_EQ(noise->permutation(i), firstPermutations[i]);
    std::set<int> seen;
    for (int i = 0; i < PerlinNoise::tableSize; i++) seen.insert(noise->permutation(i));
    EXPECT_EQ(seen.size(), 256u);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 255);

    for (int i = 0; i < PerlinNoise::tableSize; i++) {
        const Vector& g = noise->gradient(i);
        const double len = std::sqrt(double(g.x) * g.x + double(g.y) * g.y + double(g.z) * g.z);
        EXPECT_NEAR(len, 1.0, 1e-6) << i;
    }
    EXPECT_EQ(noise->gradient(0), Vector(-0.215150f, -0.946627f, -0.240017f));
    EXPECT_EQ(noise->gradient(3), Vector(0.311809f, 0.601349f, -0.735632f));
    EXPECT_EQ(noise->gradient(255), Vector(0.707417f, 0.644714f, 0.289663f));
    noise->destroy();
}

TEST(SharedNoise, RendererListDoesNotFreeTheUnownedObject) {
    NoiseInterface* noise = new NoiseInterface();
    {
        PluginBase renderer;
        renderer.addInterface(noise, 0);
    }
    // Still alive: the list was destroyed without releasing it.
    EXPECT_EQ(noise->permutation(0), 160);
    noise->destroy();
}

TEST(PerlinNoise, LatticeCellsOfNegativeCoordinatesAndPeriod) {
    PerlinNoise noise;
    NoiseParams params;
    // Integer points lie on the lattice, where gradient noise is 0.
    EXPECT_EQ(noise.noise(params, 3.0, -7.0, 12.0), 0.0);
    // A negative coordinate belongs to the cell below it: -0.5 is cell -1 (255) with fraction 0.5,
    // the same as 255.5; -1 exactly is cell -1 with fraction 0.
    EXPECT_EQ(noise.noise(params, -0.5, 0.3, 0.7), noise.noise(params, 255.5, 0.3, 0.7));
    EXPECT_EQ(noise.noise(params, 0.3, -0.25, 0.7), noise.noise(params, 0.3, 255.75, 0.7));
    EXPECT_EQ(noise.noise(params, -1.0, 0.3, 0.7), noise.noise(params, 255.0, 0.3, 0.7));
    EXPECT_NE(noise.noise(params, 0.5, 0.3, 0.7), 0.0);
}

// Values computed outside the code from the permutation table, the gradient table and the
// noise formula (corner gradient at (X+i + P[(Y+j + P[Z+k]) mod 256]) mod 256, single-precision
// corner dot products, quintic fade weights blended in double along x, y, then z).
TEST(PerlinNoise, ValuesFromTheTablesAndFormula) {
    PerlinNoise noise;
    struct Case {
        float frequency;
        double x, y, z;
        double expected;
    } cases[] = {
        {1.0f, 0.5, 0.5, 0.5, -0.1815641839057207},
        {1.0f, 1.25, -2.75, 3.5, 0.04296321903905209},
        {1.0f, -0.3, 7.9, -12.6, -0.21815565958448435},
        {1.0f, 100.1, 200.2, -300.3, -0.04975854020479881},
        {2.0f, 0.3, 0.6, 0.9, -0.0857668848133709},
    };
    for (const Case& c : cases) {
        NoiseParams params;
        params.frequency1 = c.frequency;
        EXPECT_NEAR(noise.noise(params, c.x, c.y, c.z), c.expected, 1e-7) << c.x << ", " << c.y << ", " << c.z;
    }
}

TEST(PerlinNoise, FrequencyScalesThePoint) {
    PerlinNoise noise;
    NoiseParams unit, doubled;
    doubled.frequency1 = 2.0f;
    EXPECT_EQ(noise.noise(doubled, 0.15, 0.2, 0.35), noise.noise(unit, 0.3, 0.4, 0.7));
}

TEST(PerlinNoise, NonFiniteArgumentsGiveZeroAndHugeOnesStayDefined) {
    PerlinNoise noise;
    NoiseParams params;
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(noise.noise(params, inf, 0.5, 0.5), 0.0);
    EXPECT_EQ(noise.noise(params, 0.5, std::nan(""), 0.5), 0.0);
    NoiseParams infinite;  // "uv_noise_size" 0 gives an infinite frequency
    infinite.frequency1 = float(inf);
    EXPECT_EQ(noise.noise(infinite, 0.0, 0.5, 0.5), 0.0);
    const double huge = noise.noise(params, 1e20, -3e30, 0.5);
    EXPECT_TRUE(std::isfinite(huge));
}

TEST(PerlinNoise, StaysWithinUnitRange) {
    PerlinNoise noise;
    NoiseParams params;
    for (int i = 0; i < 20000; i++) {
        const double v = noise.noise(params, i * 0.0137, i * 0.031 - 50.0, i * 0.0071);
        ASSERT_LT(std::fabs(v), 1.0);
    }
}

// Textures of two libraries share one noise object for the render; it goes with the last of
// them, and both libraries read the same tables.
TEST(SharedNoise, OneObjectForTexturesOfTwoLibraries) {
    TextureTestScene scene;
    Plugin* mapped = scene.create("TexFixtureMapped");
    Plugin* other = scene.create("TexFixtureNoise");
    ASSERT_TRUE(mapped && other);
    Plugin* plain = scene.create("TexFixtureCommon");  // holds no noise
    ASSERT_TRUE(plain);

    StandInRenderer& renderer = scene.renderer();
    EXPECT_EQ(renderer.getInterface(InterfaceIDs::CommonTextureNoise), nullptr);
    scene.begin();
    PluginInterface* listed = renderer.getInterface(InterfaceIDs::CommonTextureNoise);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(static_cast<NoiseInterface*>(listed)->refCount, 2);

    QuilContext rc = scene.context();
    rc.shadePointF = Vector(0.3f, 1.7f, -2.2f);
    PerlinNoise local;
    const float expected = float(local.noise(NoiseParams(), 0.3f, 1.7f, -2.2f));
    EXPECT_EQ(colorOf(other)->getTexColor(rc).color.r, expected);

    scene.end();
    EXPECT_EQ(renderer.getInterface(InterfaceIDs::CommonTextureNoise), nullptr);

    // A new render makes a new object.
    scene.begin();
    EXPECT_NE(renderer.getInterface(InterfaceIDs::CommonTextureNoise), nullptr);
    scene.end();
    EXPECT_EQ(renderer.getInterface(InterfaceIDs::CommonTextureNoise), nullptr);
}

}  // namespace
