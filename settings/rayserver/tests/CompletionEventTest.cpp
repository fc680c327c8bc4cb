// Waiting for build jobs: the completion event, and tree builds whose last job finishes before
// the builder waits.
#include <gtest/gtest.h>

#include <thread>

#include "geometry/mesh/TreeBuildThreads.h"
#include "platform/os/Sanitizers.h"
#include "qutils/ThreadManager.h"
#include "settings/rayserver/ThreadCompletionEvent.h"
#include "settings/rayserver/tests/RayServerFixtures.h"

namespace {

using namespace rstest;
using QUtils::ThreadCompletionEvent;

TEST(CompletionEvent, StartsOnlyWhenNothingIsPending) {
    ThreadCompletionEvent event;
    EXPECT_EQ(event.wait(0), 0);  // nothing pending, no event yet
    EXPECT_EQ(event.start(2), 2);
    EXPECT_EQ(event.start(1), 0);
    EXPECT_EQ(event.pending(), 2);
    EXPECT_EQ(event.wait(0), 1);
    event.finish();
    EXPECT_EQ(event.wait(1), 1);
    event.finish();
    EXPECT_EQ(event.wait(0), 0);
    event.finish();  // one too many: the count stays 0
    EXPECT_EQ(event.pending(), 0);
    EXPECT_EQ(event.start(1), 1);
    event.close();
    event.finish();  // no event: nothing to set
    EXPECT_EQ(event.wait(10), 0);
}

// A job that only reports that it is done.
class FinishJob : public QUtils::ThreadProcedure {
public:
    explicit FinishJob(ThreadCompletionEvent& event) : event(event) {}
    void run() override { event.finish(); }

private:
    ThreadCompletionEvent& event;
};

TEST(CompletionEvent, AThousandShortJobsNeverLoseTheirWakeUp) {
    ThreadCompletionEvent event;
    FinishJob a(event), b(event);
    QUtils::ThreadManager manager(2);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(event.start(2), 2);
        manager.start(&a, 0);
        manager.start(&b, 0);
        int steps = 0;
        while (event.wait(100)) ++steps;
        ASSERT_LT(steps, 50) << "cycle " << i;
    }
    // Jobs that finished before the wait began.
    ASSERT_EQ(event.start(1), 1);
    event.finish();
    EXPECT_EQ(event.wait(60000), 0);
}

// A thread manager that runs every procedure at once on the calling thread: the last job
// finishes before the builder waits.
class InlineThreadManager : public QUtils::ThreadManager {
public:
    InlineThreadManager() : ThreadManager(1) {}
    void start(QUtils::ThreadProcedure* procedure, int) override { procedure->run(); }
};

// A thousand builds; a hundred under the sanitizers, where every build's fresh node blocks
// take a thousand times longer to fill.
#if defined(QUIL_SANITIZED)
constexpr int tinyBuilds = 100;
#else
constexpr int tinyBuilds = 1000;
#endif

TEST(CompletionEvent, TinyTreeBuildsNeverHang) {
    QUtils::ThreadManager manager(3);
    InlineThreadManager inlineManager;
    const std::vector<SimpleStaticTriangle> soup = randomSoup(3, 2u);
    const std::vector<SimpleMovingTriangle> moving = randomMovingSoup(3, 2u);
    QUtils::StaticTriangleTree tree;
    for (const auto& t : soup) tree.addFace(t);
    QUtils::MovingTriangleTree movingTree;
    for (const auto& t : moving) movingTree.addFace(t);
    for (int i = 0; i < tinyBuilds; ++i) {
        QUtils::ThreadManager* m = i % 50 < 2 ? &inlineManager : &manager;
        if (i % 2 == 0)
            tree.build(nullptr, m, 1);
        else
            movingTree.buildTree(nullptr, m);
        ASSERT_EQ(tree.numRunning.load(), 0);
        ASSERT_EQ(movingTree.numRunning.load(), 0);
    }
    // Still the same triangles after all the rebuilds.
    const float d[3] = {0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        const auto& v = soup[static_cast<size_t>(i)].v;
        const double p[3] = {(v[0][0] + v[1][0] + v[2][0]) / 3.0, (v[0][1] + v[1][1] + v[2][1]) / 3.0, -1.0};
        RayServerRay ray = makeRay(p, d);
        EXPECT_EQ(tree.intersect(ray), 1);
    }
}

TEST(StaticTreeThreads, BuildsOnOneToSixteenThreadsAnswerAsOne) {
    const std::vector<SimpleStaticTriangle> soup = randomSoup(25000, 41u, 0.03f);
    const std::vector<RayServerRay> rays = randomRays(2000, 3u, 25000, targetsOn(soup));
    QUtils::StaticTriangleTree single;
    for (const auto& t : soup) single.addFace(t);
    single.build(nullptr, nullptr, 1);
    std::vector<Answer> expected;
    for (RayServerRay ray : rays) expected.push_back(answerOf(single.intersect(ray), ray));
    for (int threads : {1, 3, 16}) {
        QUtils::setTreeProcessorCount(threads);
        QUtils::ThreadManager manager(threads);
        QUtils::StaticTriangleTree tree;
        for (const auto& t : soup) tree.addFace(t);
        tree.build(nullptr, &manager, 4);
        // Each render thread its own stack: rays from four threads at once.
        std::vector<int> mismatches(4, 0);
        std::vector<std::thread> renderers;
        for (int r = 0; r < 4; ++r)
            renderers.emplace_back([&, r] {
                for (size_t i = static_cast<size_t>(r); i < rays.size(); i += 4) {
                    RayServerRay ray = rays[i];
                    ray.threadIndex = r;
                    mismatches[static_cast<size_t>(r)] += !(answerOf(tree.intersect(ray), ray) == expected[i]);
                }
            });
        for (auto& t : renderers) t.join();
        for (int r = 0; r < 4; ++r) EXPECT_EQ(mismatches[static_cast<size_t>(r)], 0) << threads << " threads";
    }
    QUtils::setTreeProcessorCount(0);
}

TEST(MovingTreeThreads, BuildsOnOneToSixteenThreadsAnswerAsOne) {
    const std::vector<SimpleMovingTriangle> soup = randomMovingSoup(5000, 43u);
    const std::vector<RayServerRay> rays = randomRays(1000, 6u, 5000, targetsOn(soup));
    QUtils::MovingTriangleTree single;
    for (const auto& t : soup) single.addFace(t);
    single.buildTree(nullptr, nullptr);
    for (int threads : {1, 16}) {
        QUtils::setTreeProcessorCount(threads);
        QUtils::ThreadManager manager(threads);
        QUtils::MovingTriangleTree tree;
        for (const auto& t : soup) tree.addFace(t);
        tree.buildTree(nullptr, &manager);
        int mismatches = 0;
        for (const RayServerRay& r : rays) {
            RayServerRay a = r, b = r;
            mismatches += !(answerOf(tree.intersect(a), a) == answerOf(single.intersect(b), b));
        }
        EXPECT_EQ(mismatches, 0) << threads << " threads";
    }
    QUtils::setTreeProcessorCount(0);
}

}  // namespace
