/*
 * Checks the projection of a uniform cap of directions, scaled to integral 1, onto the spherical
 * harmonics. The reference is a numerical integral over the same cap, built in a frame around its
 * axis from evalShBasis, so it shares the basis with the projector but not the cap formula. The
 * other tests pin the limits: very narrow and invalid angles, the whole sphere, and the order of
 * init, project and release.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gi/sh/ShBasis.h"
#include "gi/sh/ShCapProjector.h"
#include "gi/sh/tests/ShQuadrature.h"
#include "qutils/Types.h"

using namespace QUtils;

namespace {

// rows[0] is the one coefficient of band 0 and so the start of the whole block. Copying it lets
// results of several projections be compared.
std::vector<float> flatten(float* const* rows, int order) {
    return std::vector<float>(rows[0], rows[0] + shCoefficientCount(order));
}

// SH coefficients of the cap of radius alpha about the unit axis with density
// 1 / (2 pi (1 - cos alpha)) (integral 1), by quadrature over the cap in its own frame.
std::vector<double> capByQuadrature(const Vector& axis, double alpha, int order) {
    // The cross product with the x axis shrinks to nothing for an axis along x, so such axes, like
    // (1, 0, 0) below, take the y axis instead.
    Vector u = std::fabs(axis.x) < 0.9f ? cross(axis, Vector(1, 0, 0)) : cross(axis, Vector(0, 1, 0));
    u.makeNormalized();
    const Vector v = cross(axis, u);
    const double c = std::cos(alpha);
    // The nodes run over the cosine of the angle from the axis, from the rim of the cap to its
    // centre.
    const GaussLegendre rule(16, c, 1.0);
    const int steps = 32;
    ShRecurrenceTables tables;
    tables.build(order);
    ShBandRows rows(order);
    std::vector<double> sum(shCoefficientCount(order), 0.0);
    for (size_t i = 0; i < rule.nodes.size(); ++i) {
        const double t = rule.nodes[i];
        const double s = std::sqrt(1.0 - t * t);
        for (int p = 0; p < steps; ++p) {
            const double psi = 2 * pi * (p + 0.5) / steps;
            const double a = s * std::cos(psi), b = s * std::sin(psi);
            evalShBasis(float(t * axis.x + a * u.x + b * v.x), float(t * axis.y + a * u.y + b * v.y),
                        float(t * axis.z + a * u.z + b * v.z), tables, order, rows.bands());
            // The node weights add up to 1 - c and the steps to 2 pi, so all w together make 1 and
            // coefficient 0 comes out as 0.28209 for every cap.
            const double w = rule.weights[i] * (2 * pi / steps) / (2 * pi * (1 - c));
            for (size_t k = 0; k < sum.size(); ++k) sum[k] += w * rows.coefficients()[k];
        }
    }
    return sum;
}

}  // namespace

TEST(ShCapProjector, MatchesAQuadratureOfTheUnitCapAboutAnyAxis) {
    const int order = 7;
    const Vector axes[] = {{0, 0, 1}, {0.48f, -0.6f, 0.64f}, {-0.36f, 0.48f, -0.8f}, {1, 0, 0}};
    const float angles[] = {0.05f, 0.3f, 1.2f, 2.8f};
    ShCapProjector projector;
    // The angle given here is none of those projected below, so project has to work out its
    // factors anew when the angle changes.
    projector.init(order, 0.5f);
    for (const Vector& axis : axes)
        for (float alpha : angles) {
            const std::vector<float> got = flatten(projector.project(axis.x, axis.y, axis.z, alpha), order);
            const std::vector<double> expected = capByQuadrature(axis, alpha, order);
            for (size_t k = 0; k < got.size(); ++k)
                EXPECT_NEAR(got[k], expected[k], 2e-5) << "angle " << alpha << ", k " << k;
        }
}

TEST(ShCapProjector, NarrowerCapsActAsTheNarrowestOne) {
    const int order = 4;
    ShCapProjector projector;
    projector.init(order, 0.001f);
    EXPECT_EQ(projector.angle(), ShCapProjector::minAngle);
    const std::vector<float> reference = flatten(projector.project(0.6f, 0, 0.8f, 0.017f), order);
    // NaN fails every comparison, so the clamp has to be written such that a failed comparison
    // also ends at the narrowest angle.
    for (float alpha : {0.0f, 0.001f, 0.0169f, -1.0f, NAN}) {
        EXPECT_EQ(flatten(projector.project(0.6f, 0, 0.8f, alpha), order), reference) << alpha;
        EXPECT_EQ(projector.angle(), ShCapProjector::minAngle);
    }
    // Without this a projector that ignored its angle would pass too.
    EXPECT_NE(flatten(projector.project(0.6f, 0, 0.8f, 0.1f), order), reference);
}

TEST(ShCapProjector, TheWholeSphereLeavesOnlyTheConstant) {
    const int order = 6;
    ShCapProjector projector;
    projector.init(order, float(pi));
    // The density is then 1 / (4 pi) everywhere, and every band above 0 integrates to zero against
    // a constant.
    const std::vector<float> got = flatten(projector.project(0.48f, -0.6f, 0.64f, float(pi)), order);
    EXPECT_NEAR(got[0], 0.28209478, 1e-7);
    for (size_t k = 1; k < got.size(); ++k) EXPECT_NEAR(got[k], 0.0, 1e-6) << k;
    EXPECT_EQ(projector.factors()[0], 1.0f);
}

TEST(ShCapProjector, InitialisesOnceUntilReleased) {
    ShCapProjector projector;
    EXPECT_EQ(projector.project(0, 0, 1, 0.5f), nullptr);
    projector.init(2, 0.5f);
    // A second init changes nothing while the first one holds: order and angle stay 2 and 0.5.
    // Only release makes room for new values.
    projector.init(5, 1.0f);
    EXPECT_EQ(projector.order(), 2);
    EXPECT_EQ(projector.angle(), 0.5f);
    projector.release();
    EXPECT_FALSE(projector.initialised());
    EXPECT_EQ(projector.order(), 0);
    projector.init(5, 1.0f);
    EXPECT_EQ(projector.order(), 5);
    ASSERT_NE(projector.project(0, 0, 1, 1.0f), nullptr);
}
