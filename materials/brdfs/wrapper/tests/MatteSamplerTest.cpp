// The matte sampler and the matte fragments on their own: light sums, trace modes, the BRDF it
// hands out, and the fragment's two channels and its manager.
#include <gtest/gtest.h>

#include "materials/brdfs/wrapper/MatteBSDF.h"
#include "materials/brdfs/wrapper/MatteFragmentManager.h"
#include "qutils/QuilContext.h"
#include "WrapperScene.h"

namespace {

using namespace QUtils;
using quiltest::expectColorNear;
using quiltest::grey;

// With the normal along +z, the cosine of a unit light direction is simply its z component.
QuilContext facingUp() {
    QuilContext sc;
    sc.bumpedNormal = Vector(0.0f, 0.0f, 1.0f);
    return sc;
}

// Each row sets matte, combination and flags, then checks what eval returns, what is left of the
// light, and the totals after the light is finished.
TEST(MatteSampler, LightSumsFollowTheCosineAndTheCombinationWeight) {
    // Unit length (0.36 + 0.64 = 1) at cosine 0.8, so shadowed light 0.5 should come back as 0.5 *
    // 0.8 = 0.4.
    const Vector slanted(0.0f, 0.6f, 0.8f);
    struct Case {
        int matte, combination, flags;
        float probability;
        float returned, shadowedTotal;  // for shadowed light 0.5 (unshadowed 1) along `slanted`
    } cases[] = {
        {1, 0, 1, 1e18f, 0.4f, 0.4f},
        {1, 0, 2, 1e18f, 0.4f, 0.0f},  // not asked for the diffuse part: nothing summed
        // p = 1.6 against the cosine density 2c = 1.6: c is halved.
        {1, 1, 1, 1.6f, 0.2f, 0.2f},
        {0, 0, 1, 1e18f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        MatteBSDF m;
        m.init(nullptr, MatteBSDF::TRACE_EMPTY, c.matte, c.combination);
        const QuilContext sc = facingUp();
        // eval takes both colours by reference and may change them, so each case starts from fresh
        // ones.
        Color shadowed = grey(0.5f), unshadowed = grey(1.0f);
        expectColorNear(m.eval(sc, slanted, shadowed, unshadowed, c.probability, c.flags), grey(c.returned));
        // The transparency (black) attenuates what passes on, when matte.
        expectColorNear(shadowed, c.matte ? Color() : grey(0.5f));
        // Halving the light must show in both totals: in the first case eval adds 0.4 shadowed and
        // 0.8 unshadowed, and the totals end at 0.2 and 0.4. With flags 2 the light is still
        // returned as 0.4 but the totals stay 0.
        m.multiplyLight(0.5f);
        m.lightFinished(0);
        expectColorNear(m.totalShadowed(), grey(c.shadowedTotal * 0.5f));
        expectColorNear(m.totalUnshadowed(), grey(c.shadowedTotal * 2.0f * 0.5f));
    }
    // A light below the surface adds nothing.
    MatteBSDF m;
    m.init(nullptr, MatteBSDF::TRACE_EMPTY, 1);
    const QuilContext sc = facingUp();
    Color s = grey(1.0f), u = grey(1.0f);
    expectColorNear(m.eval(sc, Vector(0.0f, 0.0f, -1.0f), s, u, 1e18f, 1), Color());
}

// The first half runs traceForward once per trace mode; the second half checks when the matte
// sampler answers for itself and when the base does.
TEST(MatteSampler, TraceModesAndTheBRDFItHandsOut) {
    const Color one = grey(1.0f), zero;
    struct Case {
        int mode;
        Color color, transparency, alpha, fourth;
    } cases[] = {{MatteBSDF::TRACE_OPAQUE, zero, zero, one, zero},
                 {MatteBSDF::TRACE_TRANSPARENT, zero, one, zero, one},
                 {MatteBSDF::TRACE_EMPTY, zero, zero, zero, zero}};
    for (const Case& c : cases) {
        MatteBSDF m;
        m.init(nullptr, c.mode, 1);
        QuilContext sc;
        DefaultFragment fragment;
        fragment.addToChannel(4, one);
        // The fragment now has weight 0.5 and is given a colour again, so a reset by traceForward
        // shows in both the weight and the colour count.
        fragment.reset(0.5f);
        fragment.addToChannel(4, one);
        sc.fragment = &fragment;
        // No mode is expected to produce 0.3, so a result field that traceForward left alone would
        // fail.
        sc.mtlResult = {grey(0.3f), grey(0.3f), grey(0.3f), grey(0.3f)};
        m.traceForward(sc, 1);
        expectColorNear(sc.mtlResult.color, c.color);
        expectColorNear(sc.mtlResult.transparency, c.transparency);
        expectColorNear(sc.mtlResult.alpha, c.alpha);
        expectColorNear(sc.mtlResult.alphaTransparency, c.fourth);
        // Only the empty result resets the fragment (weight 1).
        EXPECT_EQ(fragment.getNumColors(), c.mode == MatteBSDF::TRACE_EMPTY ? 0 : 1);
        EXPECT_EQ(fragment.weight, c.mode == MatteBSDF::TRACE_EMPTY ? 1.0f : 0.5f);
    }
    quiltest::BaseSampler base;
    MatteBSDF m;
    // Not a matte: the base's BRDF is handed out, and getDiffuseColor is black and leaves the
    // light at 0.7.
    m.init(&base, MatteBSDF::TRACE_EMPTY, 0);
    EXPECT_EQ(m.getBRDF(1), static_cast<BRDFSampler*>(&base));
    Color light = grey(0.7f);
    expectColorNear(m.getDiffuseColor(light), Color());
    expectColorNear(light, grey(0.7f));
    // As a matte the sampler hands out itself although a base is set. getLightMult then returns
    // the whole 0.7 and leaves the light black, so nothing passes on to what lies behind.
    m.init(&base, MatteBSDF::TRACE_OPAQUE, 1);
    EXPECT_EQ(m.getBRDF(0), static_cast<BRDFSampler*>(&m));
    expectColorNear(m.getLightMult(light), grey(0.7f));
    expectColorNear(light, Color());
    expectColorNear(m.getAlphaContribution(QuilContext(), Color()), grey(1.0f));
}

// Channels 102 and 103 are kept; a write to 105 is dropped and reading it back returns 0.
TEST(MatteFragment, KeepsOnlyReflectionAndRefractionAndGoesBackToItsManager) {
    MatteFragmentManager manager;
    Fragment* a = manager.newFragment();
    Fragment* b = manager.newFragment();
    EXPECT_EQ(manager.getNumOut(), 2);
    a->addToChannel(102, grey(1.0f));
    a->addToChannel(103, grey(2.0f));
    a->addToChannel(105, grey(9.0f));
    Color out;
    EXPECT_EQ(a->getChannel(105, out), 0);
    b->addToChannel(102, grey(0.5f));
    // The weight applies per colour component to the added fragment only: 102 becomes 0.5 + 1 *
    // (1, 0.5, 0) = (1.5, 1, 0.5). Channel 103 was not yet written in b, so it becomes 0 + 2 * (1,
    // 0.5, 0) = (2, 1, 0).
    b->addWeighted(*a, Color(1.0f, 0.5f, 0.0f));
    ASSERT_EQ(b->getChannel(102, out), 1);
    expectColorNear(out, Color(1.5f, 1.0f, 0.5f));
    ASSERT_EQ(b->getChannel(103, out), 1);
    expectColorNear(out, Color(2.0f, 1.0f, 0.0f));
    b->scale(grey(0.5f));
    b->getChannel(103, out);
    expectColorNear(out, Color(1.0f, 0.5f, 0.0f));
    // Leaves a mark that a recycled fragment must have lost. Channel 102 is not black in either
    // fragment at release, so the check below holds whichever of the two comes back.
    a->setId(3);
    manager.releaseFragment(a);
    manager.releaseFragment(b);
    EXPECT_EQ(manager.getNumOut(), 0);
    // A recycled fragment comes back cleared.
    Fragment* again = manager.newFragment();
    EXPECT_EQ(again->getId(), 0);
    again->getChannel(102, out);
    expectColorNear(out, Color());
    manager.releaseFragment(again);
}

}  // namespace
