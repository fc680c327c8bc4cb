// Sizes, default knot vectors and domain of a control net.
#include <gtest/gtest.h>

#include <vector>

#include "geometry/nurbs/eval/ControlNet.h"

namespace {

using QUtils::ControlNet;

// Expected knots for one direction; there are count + degree + 1 of them. With indexRule each knot
// equals its index. Otherwise the ends repeat degree + 1 times and the inner knots step by one up
// to count - degree: 6 and 3 give four 0s, 1, 2, four 3s.
struct KnotCase {
    int count;
    int degree;
    bool indexRule;
    std::vector<double> knots;
};

TEST(ControlNet, AllocateSizesTheNetAndFillsDefaultKnotsInBothDirections) {
    const KnotCase cases[] = {
        {4, 3, false, {0, 0, 0, 0, 1, 1, 1, 1}},
        {6, 3, false, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}},
        {4, 3, true, {0, 1, 2, 3, 4, 5, 6, 7}},
        {3, 1, false, {0, 0, 1, 2, 2}},
        {2, 1, true, {0, 1, 2, 3}},
    };
    for (const KnotCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " degree " << c.degree << " index " << c.indexRule);
        ControlNet inU;
        // Arguments come in pairs, u before v: degrees, counts, index rules. Rows run along u.
        inU.allocate(c.degree, 2, c.count, 5, c.indexRule, true);
        EXPECT_EQ(inU.lastRow, c.count - 1);
        // mu and mv are the last knot index, one less than the number of knots.
        EXPECT_EQ(inU.mu, c.count - 1 + c.degree + 1);
        EXPECT_EQ(inU.knotsU, c.knots);
        EXPECT_EQ(inU.rows.size(), size_t(c.count));
        EXPECT_EQ(inU.rows[0].size(), 5u);
        EXPECT_EQ(inU.mv, 4 + 2 + 1);
        EXPECT_EQ(inU.knotsV, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7}));

        ControlNet inV;
        inV.allocate(1, c.degree, 2, c.count, false, c.indexRule);
        EXPECT_EQ(inV.lastCol, c.count - 1);
        EXPECT_EQ(inV.mv, c.count - 1 + c.degree + 1);
        EXPECT_EQ(inV.knotsV, c.knots);
        EXPECT_EQ(inV.knotsU, (std::vector<double>{0, 0, 1, 1}));
    }
}

TEST(ControlNet, DomainRunsFromKnotDegreeToKnotLastMinusDegree) {
    ControlNet net;
    net.allocate(3, 2, 6, 4, false, true);  // u: 0 0 0 0 1 2 3 3 3 3; v: 0 .. 6
    double vStart, vEnd, uStart, uEnd;
    // The v bounds come first in the argument list. For u, knots 3 and 9 - 3 = 6 give 0 and 3; for
    // v, knots 2 and 6 - 2 = 4 give 2 and 4.
    net.getDomain(vStart, vEnd, uStart, uEnd);
    EXPECT_EQ(uStart, 0.0);
    EXPECT_EQ(uEnd, 3.0);
    EXPECT_EQ(vStart, 2.0);
    EXPECT_EQ(vEnd, 4.0);

    net.allocate(1, 1, 2, 2, false, false);  // reallocation drops the old size
    EXPECT_EQ(net.rows.size(), 2u);
    EXPECT_EQ(net.knotsU.size(), 4u);
    EXPECT_EQ(net.knotsV.size(), 4u);
}

}  // namespace
