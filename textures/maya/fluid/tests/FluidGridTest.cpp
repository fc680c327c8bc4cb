// TexMayaFluid: linear and quadratic lookups of voxel grids against the cases worked by hand and
// against an independent weight-sum lookup on random grids; lists that do not fit the sizes,
// grids one voxel thin, and lists released at frame end.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "textures/maya/fluid/MayaFluidTextureInterface.h"
#include "textures/maya/nodes/tests/MayaNodeScene.h"

using namespace mayatest;

namespace {

struct Grid {
    int nx, ny, nz;
    std::vector<float> values;
    float at(int x, int y, int z) const { return values[size_t(x + nx * y + nx * ny * z)]; }
};

// v = x^2 + 4 y^2 + 16 z^2 on voxel indices: a sum of one term per axis, so a lookup is the sum
// of the per-axis blends.
Grid separable(int nx, int ny, int nz) {
    Grid g{nx, ny, nz, {}};
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) g.values.push_back(float(x * x + 4 * y * y + 16 * z * z));
    return g;
}

// The centre of voxel i of n along an axis.
double centre(int i, int n) { return (i + 0.5) / n - 0.5; }

struct FluidScene : NodeScene {
    Plugin* fluid(const Grid& g, int interpolation, int extraValues = 0) {
        Plugin* p = node("TexMayaFluid");
        set(p, "size_x", ParamItem::fromInt(g.nx));
        set(p, "size_y", ParamItem::fromInt(g.ny));
        set(p, "size_z", ParamItem::fromInt(g.nz));
        set(p, "interpolation_type", ParamItem::fromInt(interpolation));
        std::vector<float> values = g.values;
        std::vector<Color> colors;
        for (float v : g.values) colors.push_back(Color(v, 2.0f * v, 0.5f));
        values.resize(values.size() + size_t(extraValues), 7.0f);
        set(p, "values", ParamItem::floatList(values));
        set(p, "color_values", ParamItem::colorList(colors));
        return p;
    }
    MayaFluidTextureInterface* iface(Plugin* p) {
        rc();
        return fluidTextureOf(p);
    }
};

// Per-axis weights of the reference lookup: the clamped voxels and their weights.
struct Taps {
    int index[3];
    double weight[3];
    int count;
};

bool linearTaps(double coord, int n, Taps& t) {
    const double c = (float(coord) + 0.5f) * n;
    if (c < 0 || c > n) return false;
    double w;
    int i;
    if (c <= 0.5) i = 0, w = 0;
    else if (c >= n - 0.5) i = n - 2, w = 1;
    else i = int(std::floor(c - 0.5)), w = c - 0.5 - i;
    t = {{std::max(i, 0), std::min(i + 1, n - 1), 0}, {1 - w, w, 0}, 2};
    return true;
}

bool quadraticTaps(double coord, int n, Taps& t) {
    const double c = (float(coord) + 0.5f) * n;
    if (c < 0 || c >= n) return false;
    const int i = int(std::floor(c));
    const double s = c - i;
    t = {{std::max(i - 1, 0), i, std::min(i + 1, n - 1)}, {(1 - s) * (1 - s) / 2, 0.5 + s - s * s, s * s / 2}, 3};
    return true;
}

double reference(const Grid& g, bool quadratic, const TracePoint& p) {
    auto taps = quadratic ? quadraticTaps : linearTaps;
    Taps tx, ty, tz{{0, 0, 0}, {1, 0, 0}, 1};
    if (!taps(p.x, g.nx, tx) || !taps(p.y, g.ny, ty)) return 0;
    if (g.nz >= 2 && !taps(p.z, g.nz, tz)) return 0;
    double sum = 0;
    for (int a = 0; a < tx.count; ++a)
        for (int b = 0; b < ty.count; ++b)
            for (int c = 0; c < tz.count; ++c)
                sum += tx.weight[a] * ty.weight[b] * tz.weight[c] * g.at(tx.index[a], ty.index[b], tz.index[c]);
    return sum;
}

TEST(TexMayaFluid, LookupsOnAFourCubedGrid) {
    const Grid g = separable(4, 4, 4);
    const double x1 = centre(1, 4), y2 = centre(2, 4), z3 = centre(3, 4);
    struct Case {
        const char* what;
        int interpolation;
        TracePoint p;
        double expected;
    } cases[] = {
        {"linear at the centre of voxel (1, 2, 3)", 0, {x1, y2, z3}, 1 + 16 + 144},
        {"linear within half a voxel of the -x face", 0, {-0.49, y2, z3}, 0 + 16 + 144},
        {"linear at x = 0.5: the last voxel", 0, {0.5, y2, z3}, 9 + 16 + 144},
        {"linear past the cube", 0, {0.51, y2, z3}, 0},
        {"type 2 is linear", 2, {x1, y2, z3}, 161},
        // (a + 6b + c) / 8 per axis; z's upper neighbour is clamped to voxel 3.
        {"quadratic at the centre of voxel (1, 2, 3)", 1, {x1, y2, z3},
         (0 + 6 * 1 + 4) / 8.0 + 4 * (1 + 6 * 4 + 9) / 8.0 + 16 * (4 + 6 * 9 + 9) / 8.0},
        {"quadratic at x = 0.5 is outside", 1, {0.5, y2, z3}, 0},
    };
    FluidScene scene;
    Plugin* linear = scene.fluid(g, 0);
    Plugin* quadratic = scene.fluid(g, 1);
    Plugin* type2 = scene.fluid(g, 2);
    for (const Case& c : cases) {
        Plugin* p = c.interpolation == 0 ? linear : c.interpolation == 1 ? quadratic : type2;
        EXPECT_NEAR(scene.iface(p)->getFluidValue(c.p), c.expected, 1e-4) << c.what;
    }
    // The float texture looks the shading point up directly; the colour follows the same blend.
    scene.rc().shadePoint = TracePoint(x1, y2, z3);
    EXPECT_NEAR(scene.floatOf(quadratic), 152.25f, 1e-4f);
    EXPECT_NEAR(scene.colorOf(linear).color.g, 322.0f, 1e-3f);
    EXPECT_EQ(scene.colorOf(linear).alpha, 1.0f);
    float lo, hi;
    scene.iface(linear)->getFluidValueRange(lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 9 + 36 + 144);
}

TEST(TexMayaFluid, RandomGridsMatchAnIndependentLookup) {
    std::mt19937 random(64);
    std::uniform_real_distribution<float> value(-1.0f, 2.0f);
    std::uniform_real_distribution<double> coord(-0.55, 0.55);
    const int sizes[][3] = {{5, 3, 4}, {2, 6, 1}, {3, 3, 3}};
    FluidScene scene;
    std::vector<std::pair<Grid, Plugin*>> fluids;
    for (const auto& s : sizes) {
        Grid g{s[0], s[1], s[2], {}};
        for (int i = 0; i < s[0] * s[1] * s[2]; ++i) g.values.push_back(value(random));
        for (int interpolation : {0, 1}) fluids.emplace_back(g, scene.fluid(g, interpolation));
    }
    for (size_t f = 0; f < fluids.size(); ++f) {
        const Grid& g = fluids[f].first;
        for (int i = 0; i < 200; ++i) {
            const TracePoint p(coord(random), coord(random), coord(random));
            EXPECT_NEAR(scene.iface(fluids[f].second)->getFluidValue(p), reference(g, f % 2 == 1, p), 1e-5)
                << g.nx << "x" << g.ny << "x" << g.nz << " at " << p.x << ", " << p.y << ", " << p.z;
        }
    }
}

TEST(TexMayaFluid, FlatGridsIgnoreZ) {
    FluidScene scene;
    const Grid g = separable(4, 4, 1);
    Plugin* p = scene.fluid(g, 0);
    const TracePoint at(centre(1, 4), centre(2, 4), 3.0);
    EXPECT_EQ(scene.iface(p)->getFluidValue(at), 17.0);
}

// A list one value too long drops the densities only; sizes that do not describe a grid drop
// both; grids one voxel thin read their only voxel along that axis.
TEST(TexMayaFluid, ListsAndSizesThatDoNotFit) {
    FluidScene scene;
    const Grid g = separable(4, 4, 4);
    Plugin* tooLong = scene.fluid(g, 0, 1);
    const struct {
        int sx, sy, sz, listLength;
    } noGrid[] = {
        {-4, -4, 4, 64},
        // 65537^2 wraps to 131073 in 32 bits: a list of that length must not be taken for the grid.
        {65537, 65537, 1, 131073},
        // size_z 0 makes the total 0 with an empty list; a slice of 2^32 voxels is still no grid
        // (its stride does not fit 32 bits).
        {65536, 65536, 0, 0},
        // Totals past 64 bits: the signs and the slice are refused before the total is formed.
        {INT32_MAX, INT32_MAX, INT32_MAX, 0},
        {-65536, INT32_MIN, INT32_MAX, 0},
    };
    std::vector<Plugin*> noGridFluids;
    for (const auto& c : noGrid) {
        Plugin* p = scene.node("TexMayaFluid");
        scene.set(p, "size_x", ParamItem::fromInt(c.sx));
        scene.set(p, "size_y", ParamItem::fromInt(c.sy));
        scene.set(p, "size_z", ParamItem::fromInt(c.sz));
        scene.set(p, "values", ParamItem::floatList(std::vector<float>(size_t(c.listLength), 1.0f)));
        scene.set(p, "color_values", ParamItem::colorList(std::vector<Color>(size_t(c.listLength), Color(1, 1, 1))));
        noGridFluids.push_back(p);
    }
    Grid thinX = separable(1, 4, 4), thinY = separable(4, 1, 1), single = separable(1, 1, 1);
    single.values[0] = 5.0f;
    Plugin* oneX = scene.fluid(thinX, 0);
    Plugin* oneXQuadratic = scene.fluid(thinX, 1);
    Plugin* oneY = scene.fluid(thinY, 0);
    Plugin* oneVoxel = scene.fluid(single, 0);

    const TracePoint mid(centre(1, 4), centre(2, 4), centre(3, 4));
    EXPECT_EQ(scene.iface(tooLong)->getFluidValue(mid), 0.0);
    EXPECT_NEAR(scene.iface(tooLong)->getFluidColor(mid).g, 322.0f, 1e-3f);
    float lo = 1, hi = 1;
    scene.iface(tooLong)->getFluidValueRange(lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 0.0f);
    for (size_t i = 0; i < noGridFluids.size(); ++i) {
        for (const TracePoint& at : {mid, TracePoint()}) {
            EXPECT_EQ(scene.iface(noGridFluids[i])->getFluidValue(at), 0.0) << noGrid[i].sx << " " << noGrid[i].sy;
            EXPECT_EQ(scene.iface(noGridFluids[i])->getFluidColor(at), Color(0, 0, 0))
                    << noGrid[i].sx << " " << noGrid[i].sy;
        }
    }

    for (double x : {-0.5, -0.2, 0.0, 0.3, 0.5}) {
        EXPECT_NEAR(scene.iface(oneX)->getFluidValue(TracePoint(x, mid.y, mid.z)), 16 + 144, 1e-4) << x;
        EXPECT_NEAR(scene.iface(oneY)->getFluidValue(TracePoint(mid.x, x, 0.0)), 1, 1e-4) << x;
        EXPECT_NEAR(scene.iface(oneVoxel)->getFluidValue(TracePoint(x, -x, 0.1)), 5, 1e-4) << x;
    }
    EXPECT_NEAR(scene.iface(oneXQuadratic)->getFluidValue(TracePoint(0.1, centre(2, 4), centre(3, 4))),
                4 * (1 + 6 * 4 + 9) / 8.0 + 16 * (4 + 6 * 9 + 9) / 8.0, 1e-4);
}

TEST(TexMayaFluid, FrameEndReleasesTheGrids) {
    FluidScene scene;
    Plugin* p = scene.fluid(separable(4, 4, 4), 1);
    const TracePoint mid(centre(1, 4), centre(2, 4), centre(3, 4));
    MayaFluidTextureInterface* fluid = scene.iface(p);
    EXPECT_GT(fluid->getFluidValue(mid), 0.0);
    scene.host.frameEnd();
    EXPECT_EQ(fluid->getFluidValue(mid), 0.0);
    EXPECT_EQ(fluid->getFluidColor(mid), Color(0, 0, 0));
    scene.host.frameBegin(0.0);
    EXPECT_GT(fluid->getFluidValue(mid), 0.0);
}

}  // namespace
