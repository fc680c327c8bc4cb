// The trimming plug-ins: what a curve and a region hold after frame begin, and the trims that the
// packed lists of TrimmingRegionsComplex describe (including streams that end early or carry
// negative counts).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/nurbs/tests/NurbsScene.h"

using namespace nurbstest;

namespace {

// The keys differ on purpose at time 0 and at the frame's time, so a value read at the wrong time
// fails the test. Degree and boundary must come from time 0, while the vertices and knots follow
// the frame time.
TEST(NurbsCurvePlugin, SwapsTheFirstTwoComponentsAndReadsDegreeAndBoundaryAtTimeZero) {
    NurbsScene scene;
    NURBSCurvePlugin* curve = scene.curve();
    scene.setKeys(curve, "degree", {{0.0, ParamItem::fromInt(2)}, {1.0, ParamItem::fromInt(5)}});
    // The boundary is a list here, and its first element counts: false at time 0, although true
    // stands second in that list and first at time 1.
    scene.setKeys(curve, "boundary",
                  {{0.0, ParamItem::list({ParamItem::fromBool(false), ParamItem::fromBool(true)})},
                   {1.0, ParamItem::list({ParamItem::fromBool(true)})}});
    scene.setKeys(curve, "cvs",
                  {{0.0, ParamItem::vectorList({{1, 2, 3}, {4, 5, 6}})},
                   {2.0, ParamItem::vectorList({{3, 4, 5}, {8, 9, 10}})}});
    scene.setKeys(curve, "knotVector",
                  {{0.0, ParamItem::floatList({0.0f, 0.5f})}, {2.0, ParamItem::floatList({1.0f, 1.5f})}});
    scene.begin(1.0);
    EXPECT_EQ(curve->curve.degree, 2);
    EXPECT_FALSE(curve->curve.boundary);
    // Halfway between the keys: (2, 3, 4) and (6, 7, 8), each kept as (y, x, z).
    ASSERT_EQ(curve->curve.cvs.size(), 2u);
    EXPECT_EQ(curve->curve.cvs[0].x, 3.0f);
    EXPECT_EQ(curve->curve.cvs[0].y, 2.0f);
    EXPECT_EQ(curve->curve.cvs[0].z, 4.0f);
    EXPECT_EQ(curve->curve.cvs[1].x, 7.0f);
    EXPECT_EQ(curve->curve.cvs[1].y, 6.0f);
    EXPECT_EQ(curve->curve.cvs[1].z, 8.0f);
    // Halfway between the two keys: 0.0 and 1.0 give 0.5, 0.5 and 1.5 give 1.0. These fractions
    // are exact in binary, so the comparison needs no tolerance.
    EXPECT_EQ(curve->curve.knots, (std::vector<double>{0.5, 1.0}));

    // A later frame rewrites the lists instead of appending.
    scene.begin(2.0);
    EXPECT_EQ(curve->curve.cvs.size(), 2u);
    EXPECT_EQ(curve->curve.knots, (std::vector<double>{1.0, 1.5}));
}

// A region holds pointers to curve plug-ins, not copies, so one curve may stand in several
// boundaries: a and b are each used twice. An element that is no curve is dropped without leaving
// a gap, and the order of the others stays.
TEST(NurbsTrimmingRegion, CollectsCurvesAndSkipsOtherElements) {
    NurbsScene scene;
    NURBSCurvePlugin* a = scene.curve();
    NURBSCurvePlugin* b = scene.curve();
    NURBSCurvePlugin* c = scene.curve();
    Plugin* notACurve = scene.complex();
    NURBSTrimmingRegionPlugin* region = scene.region();
    scene.set(region, "innerCurves",
              ParamItem::list({plugins({a, b}), plugins({c, notACurve, a}), ParamItem::fromPlugin(b)}));
    scene.set(region, "outerCurve", ParamItem::fromPlugin(c));
    scene.begin();
    // The third inner element is one plug-in, not a list: an empty boundary.
    ASSERT_EQ(region->innerLoops.size(), 3u);
    EXPECT_EQ(region->innerLoops[0], (std::vector<NURBSCurvePlugin*>{a, b}));
    EXPECT_EQ(region->innerLoops[1], (std::vector<NURBSCurvePlugin*>{c, a}));
    EXPECT_TRUE(region->innerLoops[2].empty());
    EXPECT_EQ(region->outerCurves, (std::vector<NURBSCurvePlugin*>{c}));

    // An outer boundary given as a list keeps every curve of it, in order.
    scene.set(region, "outerCurve", plugins({b, notACurve, a}));
    // Emptying this list after a frame that had three boundaries shows that frame begin drops the
    // old ones.
    scene.set(region, "innerCurves", ParamItem::list({}));
    scene.begin();
    EXPECT_EQ(region->outerCurves, (std::vector<NURBSCurvePlugin*>{b, a}));
    EXPECT_TRUE(region->innerLoops.empty());
}

TEST(NurbsTrimmingRegion, UnsetParametersGiveNoCurves) {
    NurbsScene scene;
    NURBSTrimmingRegionPlugin* region = scene.region();
    scene.begin();
    EXPECT_TRUE(region->innerLoops.empty());
    EXPECT_TRUE(region->outerCurves.empty());
}

struct PackedCase {
    const char* name;
    // Integer stream: the region count, then for each region entries of a kind (1 outer, 0 inner)
    // and a group count, closed by -1. A group is a run of curves, each given as vertex count,
    // knot count and degree, closed by its own -1. So 1, 1, 1, 4, 5, 2, -1, -1 is one region with
    // one outer group holding one curve of 4 vertices, 5 knots and degree 2.
    std::vector<int> count;
    // Two floats for each vertex, taken in stream order by one curve after another.
    std::vector<float> cvs;
    // Knots without the repeated end values: the first and last of each curve are doubled on
    // reading, so 5 given knots become 7. A curve with a knot count of 0 takes nothing from here
    // and gets two zeros.
    std::vector<float> knots;
    // Each region written as "outer|inner|inner..." with each boundary a list of curves
    // "d<degree>:<cv count>:<knots>" separated by ",": enough to tell the cases apart.
    std::vector<std::string> regions;
};

// Knots are cut to whole numbers, so cases compared through this text need integral knots.
// Vertices appear only by their number, not their values.
std::string describeCurve(const TrimCurveData& curve) {
    std::string text = "d" + std::to_string(curve.degree) + ":" + std::to_string(curve.cvs.size()) + ":";
    for (size_t k = 0; k < curve.knots.size(); ++k) text += (k ? " " : "") + std::to_string(int(curve.knots[k]));
    return text;
}

std::string describeBoundary(const TrimCurveList& curves) {
    std::string text;
    for (size_t i = 0; i < curves.size(); ++i) text += (i ? "," : "") + describeCurve(curves[i]);
    return text;
}

// An empty region gives an empty string, so two empty regions differ from no regions at all. A
// region without an outer boundary starts with "|".
std::vector<std::string> describe(const TrimRegionList& trims) {
    std::vector<std::string> regions;
    for (const TrimRegionData& region : trims) {
        std::string text = describeBoundary(region.outerCurves);
        for (const TrimCurveList& loop : region.innerLoops) text += "|" + describeBoundary(loop);
        regions.push_back(text);
    }
    return regions;
}

const std::vector<float> eightCvs = {1, 2, 3, 4, 5, 6, 7, 8};
const std::vector<float> fiveKnots = {10, 11, 12, 13, 14};

// How a broken stream ends depends on what was already read. If it breaks off before the second
// region has a whole curve, that region is left out; after one whole curve it stays as "|d2:1:0
// 0". In the case of short cvs, the first curve takes 2 of the 4 floats and the second needs 6, so
// only the first remains. The huge region count yields one empty region, because reading stops
// when the integers run out and not at the announced number.
const PackedCase packedCases[] = {
    {"one region, one curve", {1, 1, 1, 4, 5, 2, -1, -1}, eightCvs, fiveKnots, {"d2:4:10 10 11 12 13 14 14"}},
    {"no regions", {0}, {}, {}, {}},
    {"two empty regions", {2, -1, -1}, {}, {}, {"", ""}},
    {"no knots given", {1, 1, 1, 1, 0, 1, -1, -1}, {1, 2}, fiveKnots, {"d1:1:0 0"}},
    {"second outer replaces the first",
     {1, 1, 1, 1, 0, 1, -1, 1, 1, 1, 0, 3, -1, -1},
     {1, 2, 3, 4},
     {},
     {"d3:1:0 0"}},
    {"each inner entry adds a boundary",
     {1, 0, 1, 1, 0, 1, -1, 0, 2, -1, 1, 0, 2, -1, -1},
     {1, 2, 3, 4},
     {},
     {"|d1:1:0 0|d2:1:0 0"}},
    {"unknown kind codes are skipped", {1, 7, -3, 1, 1, 1, 0, 1, -1, -1}, {1, 2}, {}, {"d1:1:0 0"}},
    {"groups of a boundary run on", {1, 1, 2, 1, 0, 1, 1, 0, 2, -1, 1, 0, 3, -1, -1},
     {1, 2, 3, 4, 5, 6}, {}, {"d1:1:0 0,d2:1:0 0,d3:1:0 0"}},
    // Streams that stop the reading: the regions read whole stay, and an interrupted region
    // keeps the curves it got.
    {"negative region count", {-5, 1, 1, 1, 0, 1, -1, -1}, {1, 2}, {}, {}},
    {"count ends inside the second region",
     {2, 1, 1, 1, 0, 1, -1, -1, 0, 1, 1, 0},
     {1, 2, 3, 4},
     {},
     {"d1:1:0 0"}},
    {"count ends after a whole curve of the second region",
     {2, 1, 1, 1, 0, 1, -1, -1, 0, 1, 1, 0, 2},
     {1, 2, 3, 4},
     {},
     {"d1:1:0 0", "|d2:1:0 0"}},
    {"cvs end before the curve's vertices", {1, 1, 1, 1, 0, 1, 3, 0, 2, -1, -1}, {1, 2, 3, 4}, {}, {"d1:1:0 0"}},
    {"knots end before the curve's knots", {1, 1, 1, 1, 6, 1, -1, -1}, {1, 2}, fiveKnots, {}},
    {"negative vertex count", {1, 1, 1, 1, 0, 1, -4, 0, 1, -1, -1}, {1, 2}, {}, {"d1:1:0 0"}},
    {"negative knot count", {1, 1, 1, 1, -2, 1, -1, -1}, {1, 2}, fiveKnots, {}},
    {"negative group count", {1, 1, -2, -1}, {}, {}, {}},
    {"huge region count", {2147483647, -1}, {}, {}, {""}},
};

// One plug-in serves all cases, so each case sets all three lists; otherwise values of the case
// before would leak in. No frame is begun: fillTrims reads the parameters itself at the time it is
// given.
TEST(TrimmingRegionsComplex, PackedListsGiveTheirRegions) {
    NurbsScene scene;
    TrimsComplexPlugin* complex = scene.complex();
    for (const PackedCase& c : packedCases) {
        scene.set(complex, "count", ParamItem::intList(c.count));
        scene.set(complex, "cvs", ParamItem::floatList(c.cvs));
        scene.set(complex, "knots", ParamItem::floatList(c.knots));
        TrimRegionList trims(3);  // whatever the list held is replaced
        complex->fillTrims(trims, 0.0);
        EXPECT_EQ(describe(trims), c.regions) << c.name;
    }
}

// Checks the values that the text form of the packed cases leaves out. Unlike the curve plug-in, x
// and y are not swapped here: the second vertex is (3, 4, 1).
TEST(TrimmingRegionsComplex, KeepsPairsWithWeightOneAndDoesNotAppend) {
    NurbsScene scene;
    TrimsComplexPlugin* complex = scene.complex();
    scene.set(complex, "count", ParamItem::intList({1, 1, 1, 4, 5, 2, -1, -1}));
    scene.set(complex, "cvs", ParamItem::floatList(eightCvs));
    scene.set(complex, "knots", ParamItem::floatList({0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
    TrimRegionList trims;
    complex->fillTrims(trims, 0.0);
    // The second call on the same list must still leave one region with one curve.
    complex->fillTrims(trims, 0.0);
    ASSERT_EQ(trims.size(), 1u);
    ASSERT_EQ(trims[0].outerCurves.size(), 1u);
    EXPECT_TRUE(trims[0].innerLoops.empty());
    const TrimCurveData& curve = trims[0].outerCurves[0];
    EXPECT_FALSE(curve.boundary);
    ASSERT_EQ(curve.cvs.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(curve.cvs[k].x, eightCvs[2 * k]);
        EXPECT_EQ(curve.cvs[k].y, eightCvs[2 * k + 1]);
        EXPECT_EQ(curve.cvs[k].z, 1.0f);
    }
    EXPECT_EQ(curve.knots, (std::vector<double>{0.0, 0.0, 0.25, 0.5, 0.75, 1.0, 1.0}));
}

TEST(TrimmingRegionsComplex, ListsOfAnotherTypeGiveNoTrims) {
    NurbsScene scene;
    TrimsComplexPlugin* complex = scene.complex();
    // Not packed as integers: the core hands out no list, so there is nothing to read.
    scene.set(complex, "count", floats({1, 1, 1, 1, 0, 1, -1, -1}));
    scene.set(complex, "cvs", ParamItem::floatList({1, 2}));
    // Starts with two records, so an empty result proves that the list was cleared and not just
    // left alone.
    TrimRegionList trims(2);
    complex->fillTrims(trims, 0.0);
    EXPECT_TRUE(trims.empty());
}

}  // namespace
