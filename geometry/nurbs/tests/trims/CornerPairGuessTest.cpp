// The two-lane guess of corners against guessCorner, corner by corner: every standing, rank,
// point inside and point along that the lanes settle is guessCorner's to the bit, on random
// corners made to sit near each boundary of the tests (slivers, needles, corners nearly on or
// within the trim tolerance of their diagonal, points beyond a neighbour along the diagonal or at
// the corner of its box) at scales from 2^-110 to 2^110.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <random>

#include "geometry/nurbs/trims/CornerPairGuess.h"
#include "geometry/nurbs/trims/EarStanding.h"
#include "geometry/nurbs/trims/LoopGeometry.h"

namespace {

using namespace QUtils;
using namespace QUtils::ear;

struct Corner {
    UVPoint before, a, b, c, after;
};

// A point on the segment p-q at t, moved off it by `off` times the segment's length, and by a
// few float steps of its coordinates at random.
UVPoint along(std::mt19937& rng, const UVPoint& p, const UVPoint& q, double t, double off) {
    const double dx = q.x - p.x, dy = q.y - p.y;
    UVPoint r{p.x + t * dx - off * dy, p.y + t * dy + off * dx};
    std::uniform_int_distribution<int> steps(-4, 4);
    r.x = std::nextafter(r.x, r.x + steps(rng));
    r.y = std::nextafter(r.y, r.y + steps(rng));
    return r;
}

Corner randomCorner(std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 7);
    const double scales[] = {1.0, 1e-6, 1e6, 0x1p-99, 0x1p99, 0x1p-110, 0x1p110, 1e-300};
    const double scale = scales[pick(rng)];
    const UVPoint centre{scale * (unit(rng) - 0.5), scale * (unit(rng) - 0.5)};
    const double width = scale * (unit(rng) < 0.2 ? 1e-6 : 1.0);
    auto near = [&] { return UVPoint{centre.x + width * unit(rng), centre.y + width * unit(rng)}; };
    Corner k{near(), near(), near(), near(), near()};
    // Offsets from the diagonal, over its length, about where makesSliver turns: 4 float steps of
    // the coordinates times the longest side.
    const double largest = std::max({std::fabs(k.a.x), std::fabs(k.a.y), std::fabs(k.c.x), std::fabs(k.c.y)});
    const double sliverOffset = 4.0 * FLT_EPSILON * largest / std::sqrt(squaredDistance(k.a, k.c));
    // And where offLine turns a sliver nearly on the diagonal.
    const double nearlyOnOffset = kNearlyOnDiagonal * largest / std::sqrt(squaredDistance(k.a, k.c));
    const double turns[] = {0.5, 0.9, 1.1, 1.5, 2.0, 3.0, 6.0, -1.1};
    auto offset = [&] {
        // A clean ear, a sliver or needle a few float steps off, nearly on the diagonal, or within
        // the trim tolerance of it.
        const double offsets[] = {0.3, -0.3, 1e-8, 1e-13, 1e-20, 0.0, -1e-8, 0.0};
        const double u = unit(rng);
        return u < 0.35 ? sliverOffset * turns[pick(rng)] : u < 0.6 ? nearlyOnOffset * turns[pick(rng)] : offsets[pick(rng)];
    };
    const double t = unit(rng) < 0.2 ? (unit(rng) < 0.5 ? -0.05 : 1.05) : unit(rng);
    k.b = along(rng, k.a, k.c, t, unit(rng) < 0.9 ? std::fabs(offset()) : -std::fabs(offset()));
    // Points beyond the neighbours: anywhere, along the diagonal, or at its box's corner.
    for (UVPoint* beyond : {&k.before, &k.after}) {
        const int kind = pick(rng) % 4;
        if (kind == 1) *beyond = along(rng, k.a, k.c, unit(rng), offset());
        if (kind == 2) *beyond = {k.a.x, k.c.y};
    }
    return k;
}

bool sameBits(double p, double q) { return std::memcmp(&p, &q, sizeof p) == 0; }

TEST(CornerPairGuess, SettlesCornersAsGuessCornerDoes) {
    std::mt19937 rng(147);
    std::map<int, int> settledBy;  // standing * 2 + (along >= 0)
    int reflex = 0, pointsInside = 0;
    for (int round = 0; round < 200000; ++round) {
        const Corner k[2] = {randomCorner(rng), randomCorner(rng)};
        CornerPair pair;
        for (int lane = 0; lane < 2; ++lane) pair.setLane(lane, k[lane].before, k[lane].a, k[lane].b, k[lane].c, k[lane].after);
        const CornerPairGuess guessed(pair);
        for (int lane = 0; lane < 2; ++lane) {
            const Corner& c = k[lane];
            const UVPoint* beyond[2] = {&c.before, &c.after};
            const CornerGuess expected = guessCorner(c.a, c.b, c.c, beyond);
            if (guessed.reflex(lane)) {
                ASSERT_EQ(expected.standing, Standing::Reflex) << round;
                ++reflex;
                continue;
            }
            ASSERT_NE(expected.standing, Standing::Reflex) << round;
            if (!guessed.settled(lane)) continue;
            ASSERT_EQ(guessed.standing(lane), expected.standing) << round << " lane " << lane;
            ASSERT_TRUE(sameBits(guessed.rank(lane), expected.rank)) << round << " lane " << lane;
            ASSERT_EQ(guessed.pointInside(lane), expected.pointInside) << round << " lane " << lane;
            ASSERT_EQ(guessed.along(lane), expected.along) << round << " lane " << lane;
            if (guessed.clean(lane)) {
                ASSERT_TRUE(expected.standing == Standing::Clean && !expected.pointInside && expected.along < 0) << round;
            }
            ++settledBy[int(expected.standing) * 2 + (expected.along >= 0)];
            pointsInside += expected.pointInside;
        }
    }
    // Every outcome the lanes can give was met, not just the frequent ones.
    for (Standing standing : {Standing::Clean, Standing::Needle, Standing::Sliver, Standing::NearlyOnDiagonal})
        EXPECT_GT(settledBy[int(standing) * 2], 0) << int(standing);
    EXPECT_GT(settledBy[int(Standing::Sliver) * 2 + 1], 0);
    EXPECT_GT(reflex, 0);
    EXPECT_GT(pointsInside, 0);
}

}  // namespace
