// The texture importance table: draws by blended brightness, inverse densities, black rows,
// the edges of the unit square, and a build that is the same on any number of workers and
// happens once per frame however many threads ask.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "lights/area/rectangle/BmpTree.h"
#include "lights/area/rectangle/RectLightTexture.h"
#include "lights/area/rectangle/TexSampler.h"
#include "qutils/ParamValue.h"
#include "qutils/Parameters.h"
#include "qutils/SceneHost.h"
#include "qutils/TextureInterfaces.h"
#include "qutils/ThreadManager.h"

namespace {

using namespace QUtils;

// A grid of grey values, one per texel, looked up at texel centres.
class GridSampler : public BmpSampler {
public:
    GridSampler(int w, int h, std::vector<float> values) : w(w), h(h), values(std::move(values)) {}
    void sample(Color& out, float u, float v, int, int, int) override {
        const int i = std::min(w - 1, int(u * w)), j = std::min(h - 1, int(v * h));
        const float g = values[size_t(j * w + i)];
        out = Color(g * 0.5f, g, g * 1.5f);  // mean g
    }
    int w, h;
    std::vector<float> values;
};

// 4 x 3 texels, the middle row black.
GridSampler sampleGrid() { return GridSampler(4, 3, {1, 2, 3, 4, 0, 0, 0, 0, 5, 1, 1, 1}); }

// The blended probability of texel (i, j): rows and columns each mix uniform and brightness.
double blendedProbability(const GridSampler& g, double x, int i, int j) {
    double total = 0.0, row = 0.0;
    for (int k = 0; k < g.w * g.h; ++k)
        total += g.values[size_t(k)];
    for (int k = 0; k < g.w; ++k)
        row += g.values[size_t(j * g.w + k)];
    const double pRow = (1.0 - x) / g.h + x * row / total;
    // A black row keeps its uniform share; its draws all land in its last texel (zero density).
    const double pCol = row > 0.0 ? (1.0 - x) / g.w + x * g.values[size_t(j * g.w + i)] / row : (i == g.w - 1);
    return pRow * pCol;
}

TEST(RectTable, DrawsFollowTheBlendedDensity) {
    for (const double x : {0.0, 0.5, 1.0}) {
        GridSampler grid = sampleGrid();
        BmpTree table;
        EXPECT_NEAR(table.build(&grid, 4, 3, float(x), nullptr, 1, nullptr), 18.0 / 12.0, 1e-6);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
        const int draws = 60000;
        std::vector<int> counts(12, 0);
        for (int n = 0; n < draws; ++n) {
            float u, v;
            Color c;
            const float r = table.sample(uniform(rng), uniform(rng), u, v, c);
            const int i = std::min(3, int(u * 4)), j = std::min(2, int(v * 3));
            ++counts[size_t(j * 4 + i)];
            // The draw's colour is its texel's, and its inverse density the lookup's there.
            Color looked;
            EXPECT_FLOAT_EQ(table.lookup(u, v, looked), r);
            EXPECT_EQ(c, looked);
        }
        double chi2 = 0.0;
        int cells = 0;
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 4; ++i) {
                const double expected = draws * blendedProbability(grid, x, i, j);
                if (expected == 0.0) {
                    EXPECT_EQ(counts[size_t(j * 4 + i)], 0) << "texel " << i << ", " << j << " drawn, x " << x;
                    continue;
                }
                const double d = counts[size_t(j * 4 + i)] - expected;
                chi2 += d * d / expected;
                ++cells;
            }
        // 99.9 % point of chi-square with at most 11 degrees of freedom.
        EXPECT_LT(chi2, 31.3) << "adaptivity " << x << ", " << cells << " cells";
    }
}

TEST(RectTable, InverseDensitiesAtTheEdgeCases) {
    GridSampler grid = sampleGrid();
    BmpTree table;
    table.build(&grid, 4, 3, 0.0f, nullptr, 1, nullptr);
    Color c;
    // Uniform: every draw in a lit row has inverse density 1; the black row gives 1e18.
    float u, v;
    EXPECT_FLOAT_EQ(table.sample(0.3f, 0.1f, u, v, c), 1.0f);
    EXPECT_FLOAT_EQ(table.sample(0.3f, 0.5f, u, v, c), 1e18f);
    EXPECT_NEAR(v, 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(table.lookup(0.6f, 0.5f, c), 1e18f);

    table.build(&grid, 4, 3, 1.0f, nullptr, 1, nullptr);
    // Texel (0, 0) has value 1 of a total 18 over 12 texels: density 12 / 18.
    EXPECT_NEAR(table.lookup(0.1f, 0.1f, c), 18.0f / 12.0f, 1e-5f);
    EXPECT_FLOAT_EQ(table.lookup(0.1f, 0.5f, c), 1e18f);
    // (1, 1) falls into the last texel: value 1.
    EXPECT_NEAR(table.lookup(1.0f, 1.0f, c), 18.0f / 12.0f, 1e-5f);
    EXPECT_FLOAT_EQ(c.g, 1.0f);
    EXPECT_NEAR(table.lookup(0.9f, 0.9f, c), 18.0f / 12.0f, 1e-5f);

    // One texel: every draw is that texel with inverse density 1; sizes below 1 count as 1.
    GridSampler one(1, 1, {0.25f});
    for (const int size : {1, 0, -5}) {
        EXPECT_NEAR(table.build(&one, size, size, 0.7f, nullptr, 1, nullptr), 0.25f, 1e-7f);
        EXPECT_EQ(table.getWidth(), 1);
        EXPECT_FLOAT_EQ(table.sample(0.9f, 0.2f, u, v, c), 1.0f);
        EXPECT_FLOAT_EQ(c.g, 0.25f);
    }

    // A black texture: every draw and lookup has zero density.
    GridSampler black(2, 2, {0, 0, 0, 0});
    EXPECT_EQ(table.build(&black, 2, 2, 1.0f, nullptr, 1, nullptr), 0.0f);
    EXPECT_FLOAT_EQ(table.sample(0.5f, 0.5f, u, v, c), 1e18f);
    EXPECT_FLOAT_EQ(table.lookup(0.5f, 0.5f, c), 1e18f);
}

// Texels that are not finite or lie below 0 emit nothing: they count as 0 in the average and in
// the distribution, and draws and lookups never hand out their colour.
TEST(RectTable, TexelsThatAreNotFiniteOrNegativeCountAsBlack) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        float bad;
    } cases[] = {{"NaN", nan}, {"infinite", inf}, {"negative", -3.0f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // 8 x 8 texels of value 1, texel (5, 2) bad.
        std::vector<float> values(64, 1.0f);
        values[2 * 8 + 5] = k.bad;
        GridSampler grid(8, 8, values);
        BmpTree table;
        EXPECT_NEAR(table.build(&grid, 8, 8, 1.0f, nullptr, 1, nullptr), 63.0f / 64.0f, 1e-6f);
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
        for (int n = 0; n < 100; ++n) {
            float u, v;
            Color c;
            const float r = table.sample(uniform(rng), uniform(rng), u, v, c);
            EXPECT_EQ(c, Color(0.5f, 1.0f, 1.5f));
            EXPECT_NEAR(r, 63.0f / 64.0f, 1e-5f);
        }
        Color c;
        EXPECT_FLOAT_EQ(table.lookup(5.5f / 8.0f, 2.5f / 8.0f, c), 1e18f);
        EXPECT_EQ(c, Color());
    }
    // A texture below 0 everywhere is black: zero average, zero density.
    GridSampler negative(2, 2, {-1, -2, -3, -4});
    BmpTree table;
    EXPECT_EQ(table.build(&negative, 2, 2, 1.0f, nullptr, 1, nullptr), 0.0f);
    float u, v;
    Color c;
    EXPECT_FLOAT_EQ(table.sample(0.3f, 0.7f, u, v, c), 1e18f);
    EXPECT_EQ(c, Color());
}

// A texture whose value depends on the point alone, so that any split of rows among workers
// gives the same table.
class SmoothSampler : public BmpSampler {
public:
    void sample(Color& out, float u, float v, int, int, int thread) override {
        ++perWorker[size_t(thread)];
        const float g = 0.5f + 0.5f * std::sin(13.0f * u) * std::cos(7.0f * v);
        out = Color(g, g * g, 1.0f - g);
    }
    std::atomic<int> perWorker[16] = {};
};

TEST(RectTable, BuildIsTheSameOnAnyNumberOfWorkers) {
    ThreadManager manager;
    SmoothSampler reference;
    BmpTree one;
    const float average = one.build(&reference, 37, 29, 0.6f, &manager, 1, nullptr);
    for (int workers = 2; workers <= 16; workers *= 2) {
        SmoothSampler sampler;
        BmpTree table;
        EXPECT_EQ(table.build(&sampler, 37, 29, 0.6f, &manager, workers, nullptr), average);
        int evaluations = 0;
        for (int w = 0; w < 16; ++w)
            evaluations += sampler.perWorker[w];
        EXPECT_EQ(evaluations, 37 * 29);
        for (float a = 0.05f; a < 1.0f; a += 0.1f)
            for (float b = 0.05f; b < 1.0f; b += 0.1f) {
                float u1, v1, u2, v2;
                Color c1, c2;
                EXPECT_EQ(table.sample(a, b, u1, v1, c1), one.sample(a, b, u2, v2, c2));
                EXPECT_EQ(u1, u2);
                EXPECT_EQ(v1, v2);
                EXPECT_EQ(c1, c2);
            }
    }
}

// Counts evaluations of the texture part's sampler.
class CountingTexSampler : public TexSampler {
public:
    std::atomic<int> evaluations{0};

protected:
    void evaluate(Color& out, QuilContext&, TextureInterface* texture, float a, float) override {
        ++evaluations;
        out = Color(a, a, a);
    }
};

class ConstantTexture : public PluginBase, public TextureInterface {
public:
    PluginInterface* getInterface(InterfaceID id) override {
        return id == TextureInterfaceIDs::Texture ? static_cast<TextureInterface*>(this) : PluginBase::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }
    AColor getTexColor(QuilContext&) override { return AColor(Color(1, 1, 1), 1.0f); }
    void getTexColorBounds(AColor&, AColor&) override {}
};

// The texture part with its parameters bound to a record of our own.
struct TexturePart {
    TexturePart() {
        desc.addParamTexture("rect_tex");
        desc.addParamBool("use_rect_tex", true);
        desc.addParamInt("tex_resolution", 64);
        desc.addParamFloat("tex_adaptive", 1.0f);
        list.reset(new QuilParameterList(&desc));
        part.bindParameters(list.get());
    }
    QuilParameterListDesc desc;
    std::unique_ptr<QuilParameterList> list;
    RectLightTexture part;
};

TEST(RectTable, BuiltOncePerFrameWhenManyThreadsAsk) {
    SceneHost host;
    StandInRenderer& renderer = host.getRenderer();
    renderer.setThreadCount(4);
    TexturePart texture;
    ConstantTexture tex;
    QuilParamValue value("rect_tex");
    value.setValue(ParamItem::fromPlugin(&tex));
    texture.list->setParameter(&value);
    texture.list->cacheParams(0.0);
    CountingTexSampler sampler;
    std::vector<Color> colors(8);
    std::vector<std::thread> askers;
    for (int t = 0; t < 8; ++t)
        askers.emplace_back([&, t] { texture.part.prepare(&renderer, colors[size_t(t)], sampler, 2.0f); });
    for (std::thread& t : askers)
        t.join();
    EXPECT_EQ(sampler.evaluations, 64 * 64);
    // Average of a over the texel centres is 0.5; times the multiplier 2.
    for (const Color& c : colors)
        EXPECT_NEAR(c.g, 1.0f, 1e-6f);
    EXPECT_EQ(renderer.liveShadeContexts, 4);
    texture.part.invalidate();
    Color again;
    texture.part.prepare(&renderer, again, sampler, 1.0f);
    EXPECT_EQ(sampler.evaluations, 2 * 64 * 64);
}

}  // namespace
