// Trim regions from flat lists of island and hole curves, nested by their control polygons.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "geometry/nurbs/trims/TrimCurveLists.h"

namespace {

using namespace QUtils;

// A closed degree-1 square curve from (x0, y0) to (x1, y1), weight w on every vertex.
TrimCurveData square(double x0, double y0, double x1, double y1, bool island, float w = 1.0f) {
    // The points run clockwise and the first is repeated to close the curve. Five points of degree
    // 1 need 5 + 1 + 1 = 7 knots.
    TrimCurveData curve;
    curve.degree = 1;
    curve.boundary = island;
    const double corners[5][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
    // Points are stored multiplied by their weight: the corner (3, 3) with w = 2 becomes (6, 6,
    // 2), and dividing by w gives (3, 3) back.
    for (const auto& c : corners) curve.cvs.push_back(Vector(float(c[0] * w), float(c[1] * w), w));
    curve.knots = {0, 0, 1, 2, 3, 4, 4};
    return curve;
}

// Regions written "outer:inner,inner" by the curves' names.
std::vector<std::string> describe(const TrimRegionList& trims, const std::map<std::string, TrimCurveData>& named) {
    auto nameOf = [&](const TrimCurveData& curve) {
        for (const auto& entry : named)
            if (entry.second.cvs == curve.cvs && entry.second.boundary == curve.boundary) return entry.first;
        return std::string("?");
    };
    std::vector<std::string> out;
    for (const TrimRegionData& region : trims) {
        std::string text;
        for (const TrimCurveData& curve : region.outerCurves) text += nameOf(curve);
        text += ":";
        for (size_t i = 0; i < region.innerLoops.size(); ++i) {
            text += i ? "," : "";
            for (const TrimCurveData& curve : region.innerLoops[i]) text += nameOf(curve);
        }
        out.push_back(text);
    }
    return out;
}

// Each island opens a region, and the curves directly inside it become its inner loops. An island
// directly in an island is thus both an inner loop and a region of its own, while one inside a
// hole is just the latter. A hole with no island around it earlier in the list is dropped.
TEST(TrimCurveLists, Layouts) {
    std::map<std::string, TrimCurveData> c;
    c["A"] = square(0, 0, 10, 10, true);
    c["B"] = square(2, 2, 8, 8, false);
    c["C"] = square(3, 3, 7, 7, true);
    c["I"] = square(3, 3, 7, 7, true, 2.0f);  // the same points as C, weighted
    c["D"] = square(20, 0, 30, 10, true);
    c["H"] = square(40, 0, 41, 1, false);     // inside no island
    c["P"] = square(9, 9, 11, 11, false);     // pokes out of A's polygon
    c["E"] = TrimCurveData();                  // no control vertices: a hole inside everything
    struct Row {
        const char* name;
        std::vector<std::string> list;
        std::vector<std::string> regions;
    };
    // In the row with E, the curve without points goes under A, the first child at the top, then
    // under B, the first child there. As a hole inside a hole, it appears in no region.
    const Row rows[] = {
        {"island, hole in it, island in the hole", {"A", "B", "C"}, {"A:B", "C:"}},
        {"island directly in an island", {"A", "C"}, {"A:C", "C:"}},
        {"orphan hole", {"H", "A"}, {"A:"}},
        {"hole listed before its island", {"B", "A"}, {"A:"}},
        {"hole listed after its island", {"A", "B"}, {"A:B"}},
        {"islands side by side", {"A", "D"}, {"A:", "D:"}},
        {"a curve listed twice", {"A", "A"}, {"A:A", "A:"}},
        {"weights divide the control points", {"A", "I"}, {"A:I", "I:"}},
        {"a hole poking out of the polygon", {"A", "P"}, {"A:"}},
        {"no control vertices: under the first child at each level", {"A", "D", "B", "E"}, {"A:B", "D:"}},
        {"holes only", {"B", "H"}, {}},
        {"empty", {}, {}},
    };
    for (const Row& row : rows) {
        std::vector<const TrimCurveData*> curves;
        // The names must be keys of c: operator[] would add an empty curve for a misspelt one,
        // which then nests as E does. Pointers into a map stay valid when entries are added.
        for (const std::string& name : row.list) curves.push_back(&c[name]);
        // Five regions are there beforehand, so the build must discard them to match the expected
        // list.
        TrimRegionList trims(5);
        // The result is the index of the last region, hence -1 when there is none.
        const int cursor = buildTrimRegionsFromCurves(curves, trims);
        EXPECT_EQ(describe(trims, c), row.regions) << row.name;
        EXPECT_EQ(cursor, int(row.regions.size()) - 1) << row.name;
    }
}

TEST(TrimCurveLists, ContainmentUsesControlPolygonsIncludingTheirBoundary) {
    const TrimCurveData outer = square(0, 0, 4, 4, true);
    EXPECT_TRUE(curveContainsCurve(outer, square(0, 0, 2, 2, false)));  // sharing a corner and edges
    EXPECT_TRUE(curveContainsCurve(outer, outer));
    // Two corners lie inside, but those at x = 5 are beyond the outer square's side at x = 4; one
    // such point is enough to fail.
    EXPECT_FALSE(curveContainsCurve(outer, square(1, 1, 5, 2, false)));
    // A curve without points has none that could lie outside, so it is inside the square; the
    // other way round, an empty polygon contains nothing of it.
    EXPECT_TRUE(curveContainsCurve(outer, TrimCurveData()));
    EXPECT_FALSE(curveContainsCurve(TrimCurveData(), outer));
}

}  // namespace
