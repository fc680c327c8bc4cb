// 3D displacement subdivision: the split rules, grid resolutions, expansion and collapse of
// static faces and their pieces, edges shared by grids of different resolutions, water bits,
// motion-blurred faces and the displaced normal.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "DisplacementScene.h"
#include "geometry/displaced/DisplacedTriangle3d.h"
#include "geometry/mesh/tests/VectorExpect.h"
#include "qutils/SceneCollector.h"

using namespace QUtils;
using meshtest::expectNear;

namespace {

// An analytic displacement: rate = segment length x rateScale (or a fixed rate), dn = f(u, v).
class FakeFunc : public StaticDisplacementFunc, public MovingDisplacementFunc {
public:
    // The static query is the moving height at time 0, so the 0.3 x time term drops out and both
    // interfaces share one surface.
    Vector& getDisplacement(Vector& out, int, int, float u, float v, const Vector&) override {
        ++staticQueries;
        return out = Vector(0, 0, height(u, v, 0.0f));
    }
    Vector& getNormal(Vector& out, int, int, float, float) override { return out = Vector(0, 0, 1); }
    float getWaterLevel(int) override { return water; }
    // A fixedRate of 0 means none is set. NaN and infinity are non-zero, so they are returned as
    // they are, while computed rates never fall below 1: a segment of length 0.5 at rateScale 40
    // gives 20, at rateScale 1 gives 1.
    float getEdgeRate(const Vector& a, const Vector& b) override {
        return fixedRate ? fixedRate : std::max(1.0f, (a - b).length() * rateScale);
    }
    int isAborted() override { return aborted; }
    // Begin and end go into one list, so a matched pair adds two entries and their order can be
    // checked.
    void beginProgress(const char* text) override { progress.push_back(text); }
    void endProgress() override { progress.push_back("end"); }
    int needsPresampling() override { return 1; }
    // The bounds must contain the heights below. For times 0 to 1 the curved one stays within 0.1
    // + 0.3 = 0.4 of zero, well inside -1 to 1.
    Vector& getMinDisplacement(Vector& out) override { return out = Vector(0, 0, -1); }
    Vector& getMaxDisplacement(Vector& out) override { return out = Vector(0, 0, 1); }
    int splitsInFour() override { return 1; }

    // Each timed query leaves its time behind, which lets a test tell at which moments the surface
    // was sampled, and how often.
    Vector& getDisplacement(Vector& out, int, int, float u, float v, const Vector&, float time) override {
        times.push_back(time);
        return out = Vector(0, 0, height(u, v, time));
    }
    Vector& getNormal(Vector& out, int, int, float, float, float time) override {
        times.push_back(time);
        return out = Vector(0, 0, 1);
    }

    // constant takes precedence over linear. The linear form varies only with u, so flat grid
    // triangles reproduce it without error, which the curved default does not allow.
    float height(float u, float v, float time) const {
        if (constant) return 0.25f;
        if (linear) return 0.05f * u + 0.3f * time;
        return 0.1f * std::sin(6.0f * u + 1.0f) * std::cos(4.0f * v) + 0.3f * time;
    }

    float rateScale = 1.0f;
    float fixedRate = 0.0f;
    // Low enough to count as no water at all: grids then carry no water bits.
    float water = -1e30f;
    int aborted = 0;
    int constant = 0;
    int linear = 0;
    int staticQueries = 0;
    std::vector<std::string> progress;
    std::vector<float> times;
};

// Records what a split emits.
class RecordingCb : public DisplacementSubdivCallback {
public:
    explicit RecordingCb(float rate) : rate(rate) {}
    // Grids and deferred pieces are counted apart, but their corners share one list in the order
    // of emission, three entries per piece.
    void emit(const float rates[3], const Vector corners[3], int asGrid) override {
        (asGrid ? grids : deferred) += 1;
        for (int k = 0; k < 3; ++k) emitted.push_back(corners[k]);
    }
    // The rate halves with every halving of the segment (the face's edges have length 1).
    float edgeRate(const Vector& a, const Vector& b) override { return rate * (a - b).length(); }
    float rate;
    int grids = 0, deferred = 0;
    std::vector<Vector> emitted;
};

// With equal sides the three rates stay equal, and a four-way split halves them together, so one
// number describes a whole case.
const Vector kUnitCorners[3] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0.5f, 0.8660254f, 0)};  // sides of 1
// The splitter carries these beside the positions. Emitted corners are barycentric, so the
// expected lists are written in these terms too.
const Vector kBary[3] = {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)};

TEST(Subdivision, SplitRules) {
    const struct {
        float rate;
        int depth;
        int grids, deferred;
    } cases[] = {
        {16.0f, 0, 1, 0},      // one grid
        {16.01f, 0, 4, 0},     // split once
        {512.0f, 6, 0, 1},     // deferred below depth 5
        {511.0f, 6, 1024, 0},  // split five more times: 511 / 32 < 16
        {10000.0f, 5, 0, 4},   // depth 5 splits; its pieces at depth 6 are deferred
        {300.0f, kMaxSplitDepth, 1, 0},
    };
    // The limit for a grid is a rate of 16, inclusive. Each four-way level multiplies the pieces
    // by four, hence 4^5 = 1024 for the rate of 511. At kMaxSplitDepth a rate of 300 still becomes
    // a grid, because no further split is allowed.
    for (const auto& c : cases) {
        RecordingCb cb(c.rate);
        // The last argument chooses the rule: 1 splits in four, 0 bisects.
        splitDisplacedPiece(cb, kUnitCorners, kBary, c.depth, 1);
        EXPECT_EQ(cb.grids, c.grids) << c.rate << " at " << c.depth;
        EXPECT_EQ(cb.deferred, c.deferred) << c.rate << " at " << c.depth;
    }
    // Four-way order: corner 0, corner 1, corner 2, centre.
    RecordingCb cb(20.0f);
    splitDisplacedPiece(cb, kUnitCorners, kBary, 0, 1);
    const Vector h01(0.5f, 0.5f, 0), h12(0, 0.5f, 0.5f), h20(0.5f, 0, 0.5f);
    // Each corner piece starts at its own corner, and all four keep the winding of the parent.
    // Rate 20 becomes 10 after one split, so there is no second level.
    const std::vector<Vector> expected = {kBary[0], h01, h20, kBary[1], h12, h01, kBary[2], h20, h12, h01, h12, h20};
    EXPECT_EQ(cb.emitted, expected);
    // Bisection halves the longest world edge: 1-2 of the face (corners rotated to 1, 2, 0),
    // then 2-0 of the second half (rate 20 there), whose halves are fine enough.
    RecordingCb bisect(10.0f);
    // The sides are 1, 2.236 and 2 long, with rates 10, 22.4 and 20. After the cut at m12 the
    // first half has sides of at most 1.118 (rate 11.2) and is done. The second keeps side 2-0 at
    // rate 20 and is cut once more.
    const Vector stretched[3] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 2, 0)};
    splitDisplacedPiece(bisect, stretched, kBary, 0, 0);
    const Vector m12(0, 0.5f, 0.5f), m20(0.5f, 0, 0.5f);
    EXPECT_EQ(bisect.emitted,
              (std::vector<Vector>{kBary[1], m12, kBary[0], kBary[2], m20, m12, m20, kBary[0], m12}));
}

TEST(Subdivision, RatesThatAreNotNumbersCountAsOne) {
    FakeFunc func;
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        // Every segment gets this same rate, so splitting could never bring an infinite one down
        // to the limit. A single grid shows that it is treated as 1.
        func.fixedRate = bad;
        StaticDisplacedTriangle face;
        const Vector n[3] = {Vector(0, 0, 1), Vector(0, 0, 1), Vector(0, 0, 1)};
        const float rates[3] = {1, 1, 1};
        face.init(&func, kUnitCorners, n, rates, nullptr, 0, 0);
        SceneCollector raycaster;
        face.generateChildren(&raycaster, 0);
        EXPECT_EQ(face.grids.count, 1);
        // The collector is destroyed before the face, so the children are given back while both
        // still exist.
        face.freeChildren(&raycaster, 0);
    }
}

TEST(Subdivision, GridResolutions) {
    const struct {
        float rate;
        int n;
    } cases[] = {{0.5f, 1}, {1.0f, 1}, {1.5f, 2}, {3.0f, 4}, {4.0f, 4}, {5.0f, 8}, {16.0f, 16},
                 {std::numeric_limits<float>::quiet_NaN(), 1}, {300.0f, 256}, {1e9f, 256}};
    // The resolution is the smallest power of two not below the rate, kept within 1 to 256: 5
    // gives 8, and 300 is capped at 256.
    for (const auto& c : cases) EXPECT_EQ(gridResolutionFor(c.rate), c.n) << c.rate;
}

// A face of the fake function with the given rate scale, expanded through a raycaster.
struct FaceFixture {
    explicit FaceFixture(FakeFunc& func) {
        const Vector n[3] = {Vector(0, 0, 1), Vector(0, 0, 1), Vector(0, 0, 1)};
        // These rates do not decide the split: with a rateScale of 40 the same face expands into
        // 16 grids, so the splitter asks the function for its rates.
        const float rates[3] = {1, 1, 1};
        face.init(&func, kUnitCorners, n, rates, nullptr, 7, 3);
    }
    StaticDisplacedTriangle face;
    SceneCollector raycaster;
};

TEST(Subdivision, ExpansionCountsReservesAndReusesIDs) {
    FakeFunc func;
    // Rates go 40, 20, 10, and 10 is within the limit of 16.
    func.rateScale = 40.0f;  // sides of rate 40: two four-way levels, 16 grids
    FaceFixture f(func);
    const int bytes = f.face.generateChildren(&f.raycaster, 0);
    EXPECT_EQ(f.face.grids.count, 16);
    // Asking for 0 IDs returns the next free one without taking any, so this proves that exactly
    // 16 were reserved.
    EXPECT_EQ(f.raycaster.reserveIds(0), f.face.firstChildID + 16);  // the counting pass
    EXPECT_EQ(bytes, 16 * kStaticDisplacedSubTriangleBytes);
    EXPECT_EQ(f.raycaster.childCount(&f.face), 16);
    std::vector<int> ids;
    f.face.grids.forEach([&](StaticDisplacedSubTriangle& g) { ids.push_back(g.primitiveID); });
    // The list runs backwards: its head holds the highest ID and its tail the first one reserved.
    EXPECT_EQ(ids.front(), f.face.firstChildID + 15);
    EXPECT_EQ(ids.back(), f.face.firstChildID);
    // Presampling reported its progress once per piece.
    ASSERT_EQ(func.progress.size(), 32u);
    EXPECT_EQ(func.progress[0], "Presampling displacement...");
    EXPECT_EQ(func.progress[1], "end");
    EXPECT_EQ(f.face.freeChildren(&f.raycaster, 0), bytes);
    EXPECT_EQ(f.raycaster.childCount(&f.face), 0);
    // The first ID must survive the collapse. A second expansion reuses the block, so repeated
    // expansion does not use up IDs.
    const int first = f.face.firstChildID;
    EXPECT_EQ(f.face.generateChildren(&f.raycaster, 0), bytes);
    EXPECT_EQ(f.face.firstChildID, first);
    EXPECT_EQ(f.raycaster.reserveIds(0), first + 16);  // nothing reserved again
    f.face.freeChildren(&f.raycaster, 0);
}

TEST(Subdivision, GridPieceExpansionBytesWaterAndAbort) {
    FakeFunc func;
    func.rateScale = 12.0f;  // one grid of rates 12: n = 16
    FaceFixture f(func);
    f.face.generateChildren(&f.raycaster, 0);
    ASSERT_EQ(f.face.grids.count, 1);
    StaticDisplacedSubTriangle& piece = f.face.grids.head->object;
    // Both levels count as no water, while -1e9 below does not. The cut-off therefore lies between
    // -1e10 and -1e9.
    for (float water : {-1e30f, -1e10f}) {
        func.water = water;
        const int bytes = piece.generateChildren(&f.raycaster, 0);
        EXPECT_EQ(piece.grid.resolution, 16);
        EXPECT_EQ(piece.grid.waterBits, nullptr);
        EXPECT_EQ(bytes, StaticDisplacedSubTriangle::vertexBytes(16, false) + 256 * kStaticGridTriangleBytes);
        EXPECT_EQ(piece.freeChildren(&f.raycaster, 0), bytes);
    }
    // The level alone decides whether bits are allocated: no height of this function comes near
    // -1e9, and the bits are still there.
    func.water = -1e9f;
    const int withWater = piece.generateChildren(&f.raycaster, 0);
    EXPECT_NE(piece.grid.waterBits, nullptr);
    EXPECT_EQ(piece.freeChildren(&f.raycaster, 0), withWater);
    // An aborted expansion reports 0 bytes and leaves no vertices behind, so the piece needs no
    // collapse afterwards.
    func.aborted = 1;
    EXPECT_EQ(piece.generateChildren(&f.raycaster, 0), 0);
    EXPECT_EQ(piece.grid.vertices, nullptr);
    func.aborted = 0;
    f.face.freeChildren(&f.raycaster, 0);
}

TEST(Subdivision, EdgeSharedByGridsOfDifferentResolutionsMatches) {
    FakeFunc func;
    FaceFixture f(func);
    const Vector pos[3] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)};
    const Vector other[3] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0.5f, -1, 0)};
    const Vector nrm[3] = {Vector(0, 0, 1), Vector(0, 0, 1), Vector(0, 0, 1)};
    const Vector baryA[3] = {kBary[0], kBary[1], kBary[2]};
    // Corners 0 and 1 match those of the first grid, so both grids query the same (u, v) along the
    // shared edge.
    const Vector baryB[3] = {kBary[0], kBary[1], Vector(0.5f, 0.5f, 0)};
    f.face.p[0] = pos[0], f.face.p[1] = pos[1], f.face.p[2] = pos[2];
    // Edge 0-1 has rate 4 in both; the other edges differ, so n is 8 and 16.
    const float ratesA[3] = {4.0f, 2.0f, 8.0f}, ratesB[3] = {4.0f, 16.0f, 16.0f};
    // Pushing the pieces by hand skips the splitter, which leaves their rates and corners free to
    // choose.
    StaticDisplacedSubTriangle* a = f.face.grids.push();
    StaticDisplacedSubTriangle* b = f.face.grids.push();
    a->init(&func, ratesA, pos, nrm, baryA, 0, &f.face);
    b->init(&func, ratesB, other, nrm, baryB, 0, &f.face);
    a->generateChildren(&f.raycaster, 0);
    b->generateChildren(&f.raycaster, 0);
    ASSERT_EQ(a->grid.resolution, 8);
    ASSERT_EQ(b->grid.resolution, 16);
    // Vertex i of 8 and vertex 2i of 16 are the same point of the edge. A difference here would be
    // a crack between the pieces.
    for (int i = 0; i <= 8; ++i)
        expectNear(a->grid.vertices[gridVertexIndex(i, 0, 8)], b->grid.vertices[gridVertexIndex(2 * i, 0, 16)], 1e-6f);
    // Along the edge both follow the resolution-4 samples linearly.
    for (int i = 0; i < 16; i += 2) {
        // Vertices 0, 4, 8, 12 and 16 are the rate-4 samples. At i = 4, vertices 4, 5 and 6 all
        // lie on the segment from 4 to 8, so 5 must be the midpoint of its neighbours.
        const Vector mid = (b->grid.vertices[gridVertexIndex(i, 0, 16)] + b->grid.vertices[gridVertexIndex(i + 2, 0, 16)]) * 0.5f;
        if (i % 4 == 0) expectNear(b->grid.vertices[gridVertexIndex(i + 1, 0, 16)], mid, 1e-6f);
    }
    a->freeChildren(&f.raycaster, 0);
    b->freeChildren(&f.raycaster, 0);
}

TEST(Subdivision, MovingFaceSamplesBothTimesAndExpandsFully) {
    FakeFunc func;
    func.aborted = 1;  // a static abort does not stop a moving face
    func.linear = 1;   // exact on the grid
    const Vector p0[3] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)};
    const Vector p1[3] = {Vector(0, 0, 1), Vector(1, 0, 1), Vector(0, 1, 1)};
    const Vector n[3] = {Vector(0, 0, 1), Vector(0, 0, 1), Vector(0, 0, 1)};
    const float rates[3] = {3.0f, 2.0f, 2.0f};
    MovingDisplacedTriangle face;
    face.init(&func, rates, p0, p1, n, n, 0.25f, 0.75f, 0, nullptr, 4, 4);
    const int c = gridVertexCount(4);
    // init alone already makes two timed queries per grid vertex. The list is cleared next so that
    // the counts below belong to the expansion only.
    ASSERT_EQ(func.times.size(), size_t(2 * c));
    func.times.clear();
    SceneCollector raycaster;
    const int bytes = face.generateChildren(&raycaster, 0);
    EXPECT_EQ(face.grid.resolution, 4);
    // The samples are taken at times 0 and 1, not at the face's own 0.25 and 0.75.
    EXPECT_EQ(std::count(func.times.begin(), func.times.end(), 0.0f), c);
    EXPECT_EQ(std::count(func.times.begin(), func.times.end(), 1.0f), c);
    EXPECT_EQ(face.microTriangleCount(), 16);
    EXPECT_EQ(bytes, MovingDisplacedTriangle::vertexBytes(4, false) + 16 * kMovingGridTriangleBytes);
    // The surface at time 0.5: the face moved up by 1 x (0.5 - 0.25) / 0.5 = 0.5 from z = 0 at
    // t0 (z = -0.5 at time 0), plus the height at time 0.5.
    RayRecord ray;
    // On this face (u, v) equals (x, y). The height there is 0.05 x 0.25 + 0.3 x 0.5 = 0.1625, so
    // the ray should stop at z = 0.6625.
    ray.origin = TracePoint(0.25, 0.25, 5.0);
    ray.dir = Vector(0, 0, -1);
    ray.time = 0.5f;
    int hits = 0;
    face.triangles.forEach([&](MovingGridTriangle& t) { hits += t.intersect(ray); });
    // The point is a vertex of the resolution-4 grid, where several micro-triangles meet, so the
    // number of hits is not fixed.
    ASSERT_EQ(hits > 0, true);
    EXPECT_NEAR(5.0 - ray.hitDistance, 0.5 + func.height(0.25f, 0.25f, 0.5f), 1e-5);
    func.times.clear();
    face.displacedNormal(ray, 0.01f, 0);
    ASSERT_FALSE(func.times.empty());
    // The normal is sampled at the ray's time, unlike the vertices, which use times 0 and 1.
    for (float t : func.times) EXPECT_EQ(t, 0.5f);
    EXPECT_THROW(
        {
            Vector v;
            face.getNormalBundle(&v, QUtils::RayBundle(), QUtils::HitBundle(), 0);
        },
        std::logic_error);
    // EXPECT_THROW checks only the type, so the call is repeated to read the message.
    try {
        Vector v;
        face.getNormalBundle(&v, QUtils::RayBundle(), QUtils::HitBundle(), 0);
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()), "Not implemented!");
    }
    EXPECT_EQ(face.freeChildren(&raycaster, 0), bytes);
}

// A constant displacement through the displaced-mesh instance: every piece is flat (rates 1,
// one micro-triangle) and rays hit the plane P + dn N.
TEST(Subdivision, ConstantDisplacementThroughTheInstanceIsTheAnalyticSurface) {
    disptest::DisplacementScene scene;
    Plugin* mesh = scene.square();
    Plugin* tex = scene.texture("TexDispConstFloat");
    scene.host.setParam(tex, "value", ParamItem::fromFloat(0.5f));
    scene.begin();
    auto* inst = scene.instance(mesh);
    inst->settings.displacement_tex_float = scene.floatOf(tex);
    inst->settings.displacement_amount = 0.5f;
    inst->settings.displacement_shift = 0.1f;
    inst->settings.minDisplacement = Vector(0, 0, -1);
    inst->settings.maxDisplacement = Vector(0, 0, 1);
    inst->settings.view_dep = 0;
    inst->settings.edge_length = 0.05f;  // sides of rate 20 and 28: split
    // Null texts are passed on but not stored, since a std::string cannot be built from null.
    struct RecordingLog : ProgressCallback {
        void setText(const char* text) override {
            if (text) texts.push_back(text);
            ProgressCallback::setText(text);
        }
        std::vector<std::string> texts;
    } log;
    // The log is local to this test, so the pointer has to be put back before the test ends.
    scene.renderer().sequence.progress = &log;
    const Vector p[3] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0)};
    const Vector n[3] = {Vector(0, 0, 1), Vector(0, 0, 1), Vector(0, 0, 1)};
    const float rates[3] = {1, 1, 1};
    StaticDisplacedTriangle face;
    face.init(static_cast<StaticDisplacementFunc*>(inst), p, n, rates, nullptr, 0, 0);
    SceneCollector& raycaster = scene.renderer().collector;
    // The face is only registered here. Tracing expands it on demand, which is why its grids are
    // checked after the rays.
    raycaster.addStaticBoxPrimitive(&face, nullptr, 1);
    // The three points have y below x, inside the half of the unit square that this face covers.
    for (const auto& xy : {std::pair<double, double>{0.7, 0.2}, {0.9, 0.85}, {0.5, 0.01}}) {
        RayRecord ray;
        ray.origin = TracePoint(xy.first, xy.second, 3.0);
        ray.dir = Vector(0, 0, -1);
        ASSERT_EQ(raycaster.traceDynamic(ray), 1) << xy.first;
        EXPECT_NEAR(3.0 - ray.hitDistance, 0.5 * 0.5 + 0.1, 1e-5);
    }
    EXPECT_GT(face.grids.count, 1);
    // Edge length decides how many pieces there are, but a constant displacement leaves each of
    // them flat, so one micro-triangle is enough.
    face.grids.forEach([](StaticDisplacedSubTriangle& g) {
        EXPECT_EQ(g.rates[0], 1.0f);
        EXPECT_EQ(g.grid.resolution, 1);
        EXPECT_EQ(g.microTriangleCount(), 1);
    });
    ASSERT_FALSE(log.texts.empty());
    EXPECT_EQ(log.texts[0], "Presampling displacement...");
    raycaster.freeAll();
    raycaster.removePrimitive(&face);
    scene.renderer().sequence.progress = &scene.renderer().log;
}

}  // namespace
