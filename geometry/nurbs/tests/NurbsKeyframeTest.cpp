// GeomStaticNURBS keyframes: one read per distinct time and frame, exact time matching, the grid
// check, the table's growth and the reuse of its records from frame to frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "geometry/nurbs/tests/NurbsScene.h"
#include "platform/os/DebugOutput.h"

using namespace nurbstest;

namespace {

// Standard output written while reading one keyframe.
std::string printedWhileReading(GeomStaticNURBS* surface, double time) {
    testing::internal::CaptureStdout();
    surface->getKeyframeData(time);
    // Text still in stdio's buffer has to reach the redirected descriptor before the capture is
    // collected.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(NurbsKeyframes, ReadsTheGridWeightsAndKnotsAtTheSampleTime) {
    NurbsScene scene;
    GeomStaticNURBS* surface = scene.surface();
    // y is the same in both keys and z goes from 0 to 2, so a sample at 0.25 must give z = 0 +
    // 0.25 * 2 = 0.5 and leave y unchanged.
    scene.setKeys(surface, "cvs",
                  {{0.0, grid({{{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {1, 1, 0}}})},
                   {1.0, grid({{{0, 0, 2}, {1, 0, 2}}, {{0, 1, 2}, {1, 1, 2}}})}});
    scene.set(surface, "weights", weightRows({{1.0f, 0.1f}, {0.5f, 2.0f}}));
    scene.set(surface, "uKnots", ParamItem::floatList({0.0f, 0.1f}));
    scene.begin();
    const NurbsKeyframeData& key = surface->getKeyframeData(0.25);
    EXPECT_EQ(key.time, 0.25);
    ASSERT_EQ(key.cvs.size(), 2u);
    ASSERT_EQ(key.cvs[1].size(), 2u);
    // The first index is the outer list: cvs[1][0] is the first point of the second row, not the
    // second point of the first.
    EXPECT_EQ(key.cvs[1][0].y, 1.0f);
    EXPECT_EQ(key.cvs[1][0].z, 0.5f);
    ASSERT_EQ(key.weights.size(), 2u);
    EXPECT_EQ(key.weights[0][1], double(0.1f));  // widened, not rounded to 0.1
    EXPECT_EQ(key.weights[1][1], 2.0);
    EXPECT_EQ(key.uKnots, (std::vector<double>{0.0, double(0.1f)}));
    // vKnots was not set on this surface, and reading it yields an empty list.
    EXPECT_TRUE(key.vKnots.empty());
}

TEST(NurbsKeyframes, OneReadPerTimeAndFrameButOneMessagePerRequest) {
    NurbsScene scene;
    GeomStaticNURBS* surface = scene.surface();
    scene.set(surface, "uKnots", ParamItem::floatList({1.0f}));
    scene.begin();
    QUtils::os::startDebugCapture();
    // Two instances, each with the samples 0 and 1; the knots change between them.
    NurbsKeyframeData* first0 = &surface->getKeyframeData(0.0);
    NurbsKeyframeData* first1 = &surface->getKeyframeData(1.0);
    // A new read would pick up 2.0, so the value found in second0 further down shows whether its
    // record was reused.
    scene.set(surface, "uKnots", ParamItem::floatList({2.0f}));
    NurbsKeyframeData* second0 = &surface->getKeyframeData(0.0);
    NurbsKeyframeData* second1 = &surface->getKeyframeData(1.0);
    // Four requests give four messages although two records are made, so the message belongs to
    // the request and not to the read.
    EXPECT_EQ(QUtils::os::stopDebugCapture(),
              "Compiling geometry\nCompiling geometry\nCompiling geometry\nCompiling geometry\n");
    EXPECT_EQ(first0, second0);
    EXPECT_EQ(first1, second1);
    EXPECT_EQ(surface->keyframeCount(), 2);
    EXPECT_EQ(second0->uKnots, (std::vector<double>{1.0}));

    // 0.0 and -0.0 are one time; the next double up and every NaN are new ones.
    EXPECT_EQ(&surface->getKeyframeData(-0.0), first0);
    // nextafter gives 1 + 2^-52, so a match with even a small tolerance would find the record for
    // 1.0 and leave the count at 2.
    surface->getKeyframeData(std::nextafter(1.0, 2.0));
    EXPECT_EQ(surface->keyframeCount(), 3);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN compares unequal to itself, so neither request can find an earlier record and each adds
    // one: 3 + 2 = 5.
    surface->getKeyframeData(nan);
    surface->getKeyframeData(nan);
    EXPECT_EQ(surface->keyframeCount(), 5);

    // The next frame reads again.
    scene.begin();
    EXPECT_EQ(surface->getKeyframeData(0.0).uKnots, (std::vector<double>{2.0}));
}

struct GridCase {
    const char* name;
    std::vector<std::vector<Vector>> cvs;
    std::vector<std::vector<float>> weights;
    // True when the cv rows share one length and the weights have the same rows and row lengths;
    // an empty pair qualifies.
    bool consistent;
};

const GridCase gridCases[] = {
    {"empty grid and weights", {}, {}, true},
    {"one row", {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}, {{1, 1, 1}}, true},
    {"rows of different lengths", {{{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}}}, {{1, 1}, {1}}, false},
    {"a weight row of another length", {{{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {1, 1, 0}}}, {{1, 1}, {1, 1, 1}}, false},
    {"fewer weight rows", {{{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {1, 1, 0}}}, {{1, 1}}, false},
    {"no weights", {{{0, 0, 0}}}, {}, false},
};

TEST(NurbsKeyframes, InconsistentGridIsReportedAndEmptiedWhileKnotsAreRead) {
    for (const GridCase& c : gridCases) {
        // A fresh scene and surface per case, so a keyframe for time 0.0 from the case before
        // cannot answer the request.
        NurbsScene scene;
        GeomStaticNURBS* surface = scene.surface();
        scene.set(surface, "cvs", grid(c.cvs));
        scene.set(surface, "weights", weightRows(c.weights));
        scene.set(surface, "uKnots", ParamItem::floatList({0.0f, 1.0f}));
        scene.set(surface, "vKnots", ParamItem::floatList({2.0f}));
        scene.begin();
        EXPECT_EQ(printedWhileReading(surface, 0.0), c.consistent ? "" : "Mistake in NURBS.\n") << c.name;
        const NurbsKeyframeData& key = surface->getKeyframeData(0.0);
        EXPECT_EQ(key.cvs.size(), c.consistent ? c.cvs.size() : 0u) << c.name;
        // Holds for both outcomes: equal row counts when the grid is accepted, 0 and 0 when it is
        // emptied.
        EXPECT_EQ(key.weights.size(), key.cvs.size()) << c.name;
        EXPECT_EQ(key.uKnots, (std::vector<double>{0.0, 1.0})) << c.name;
        EXPECT_EQ(key.vKnots, (std::vector<double>{2.0})) << c.name;
        // The emptied keyframe stays: a second request neither reads nor prints again.
        EXPECT_EQ(printedWhileReading(surface, 0.0), "") << c.name;
    }
}

TEST(NurbsKeyframes, TableGrowsBy128AndKeepsItsRecordsForTheNextFrame) {
    NurbsScene scene;
    GeomStaticNURBS* surface = scene.surface();
    scene.begin();
    // The address is compared again after the table has grown and the frame has changed, so growth
    // must not move existing records.
    const NurbsKeyframeData* firstRecord = &surface->getKeyframeData(0.0);
    EXPECT_EQ(surface->keyframeCapacity(), 128);
    // Together with time 0.0 this fills the 128 slots exactly; the next distinct time is the one
    // that forces growth.
    for (int i = 1; i < 128; ++i) surface->getKeyframeData(double(i));
    EXPECT_EQ(surface->keyframeCapacity(), 128);
    surface->getKeyframeData(128.0);
    EXPECT_EQ(surface->keyframeCount(), 129);
    EXPECT_EQ(surface->keyframeCapacity(), 256);

    scene.end();
    // Ending the frame drops the records from the count but keeps the storage.
    EXPECT_EQ(surface->keyframeCount(), 0);
    EXPECT_EQ(surface->keyframeCapacity(), 256);
    scene.begin();
    // The first request of the new frame takes over the record that held time 0.0, and its time is
    // overwritten with 7.5.
    EXPECT_EQ(&surface->getKeyframeData(7.5), firstRecord);
    EXPECT_EQ(surface->getKeyframeData(7.5).time, 7.5);
}

}  // namespace
