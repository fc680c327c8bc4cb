// Rays of several threads through the scene collector's on-demand primitives: they walk what
// is generated without waiting for one another, and a collapse frees nothing a ray still walks.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qutils/DynamicPrimitive.h"
#include "qutils/IntersectionData.h"
#include "qutils/SceneCollector.h"

using namespace QUtils;

namespace {

constexpr uint32_t aliveMark = 0x600DF00Du;
constexpr uint32_t deadMark = 0xDEADDEADu;

// Counts what rays found wrong (read after the threads are joined).
std::atomic<int> faults{0};

// The slab x0 <= x < x0 + width, |y|, |z| <= 1.
StaticBox slab(float x0, float width) { return StaticBox(Vector(x0, -1, -1), Vector(x0 + width, 1, 1)); }

int hitsLeafAt(SceneCollector& collector, double x, int thread);

// The collector that a leaf's ray traces next, chosen by the ray's thread (none when null), so
// that threads may nest the same collectors in different orders.
using Onward = std::function<SceneCollector*(int thread)>;

Onward onwardTo(SceneCollector* next) {
    if (!next) return Onward();
    return [next](int) { return next; };
}

// A leaf of unit width hit at distance 4 + x0 / 8 by rays along +z that start at z = -5
// within its slab; its hit set-up writes x0 as the face index. A leaf read once it is freed
// counts a fault (and is a use after free to the sanitizers). A leaf given an onward collector
// first traces it from inside its intersect, as a primitive that asks another raycaster would,
// and counts a fault when that ray misses.
class Leaf final : public DynamicPrimitive<StaticBox> {
public:
    ~Leaf() { mark = deadMark; }
    void getBBox(StaticBox& out) override { out = slab(x0, 1.0f); }
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int, float, StaticBox& left, StaticBox& right) override { left = right = bbox(); }
    int intersect(RayHit& ray) override {
        SceneCollector* next = traces ? traces(ray.threadIndex) : nullptr;
        if (next && !hitsLeafAt(*next, ray.origin.x, ray.threadIndex)) faults.fetch_add(1);
        if (mark != aliveMark) faults.fetch_add(1);
        const double x = ray.origin.x, distance = 4.0 + x0 / 8.0;
        if (x < x0 || x >= x0 + 1.0 || distance >= ray.hitDistance) return 0;
        ray.hitDistance = distance;
        ray.hitPrimitive = this;
        return 1;
    }
    void setupHit(const RayHit&, HitInfo& info) override {
        if (mark != aliveMark) faults.fetch_add(1);
        info.faceIndex = int(x0);
    }

    float x0 = 0.0f;
    Onward traces;
    uint32_t mark = aliveMark;
};

// A generator over `count` slabs of width `width` from x0: each is a leaf, or a generator of
// its own over unit leaves. Generation allocates the children; freeing releases them from the
// raycaster and deletes them. The leaves trace `traces` when it is set.
class Band final : public DynamicPrimitive<StaticBox> {
public:
    Band(float x0, float width, int count, Onward traces = Onward())
        : x0(x0), width(width), count(count), traces(std::move(traces)) {}
    ~Band() { mark = deadMark; }
    int isGenerator() override { return 1; }
    void getBBox(StaticBox& out) override { out = slab(x0, width * float(count)); }
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int, float, StaticBox& left, StaticBox& right) override { left = right = bbox(); }
    int generateChildren(DynamicRaycaster* raycaster, int threadIndex) override {
        if (mark != aliveMark) faults.fetch_add(1);
        const int first = raycaster->reserveIds(count);
        for (int k = 0; k < count; ++k) {
            const float start = x0 + width * float(k);
            if (width > 1.0f) {
                bands.emplace_back(new Band(start, 1.0f, int(width), traces));
                raycaster->addPrimitive(threadIndex, bands.back().get(), this, first + k);
            } else {
                leaves.emplace_back(new Leaf);
                leaves.back()->x0 = start;
                leaves.back()->traces = traces;
                raycaster->addPrimitive(threadIndex, leaves.back().get(), this, first + k);
            }
        }
        return 0;
    }
    int freeChildren(DynamicRaycaster* raycaster, int threadIndex) override {
        for (auto& band : bands) raycaster->releasePrimitive(threadIndex, band.get());
        for (auto& leaf : leaves) raycaster->releasePrimitive(threadIndex, leaf.get());
        bands.clear();
        leaves.clear();
        return 0;
    }

private:
    float x0, width;
    int count;
    Onward traces;
    uint32_t mark = aliveMark;
    std::vector<std::unique_ptr<Band>> bands;
    std::vector<std::unique_ptr<Leaf>> leaves;
};

// Traces a ray along +z at x through the collector: 1 when it hit the leaf at x with the
// leaf's distance and set-up.
int hitsLeafAt(SceneCollector& collector, double x, int thread) {
    RayRecord ray;
    ray.origin = TracePoint(x, 0.0, -5.0);
    ray.dir = Vector(0, 0, 1);
    ray.threadIndex = thread;
    IntersectionData record;
    const double leaf = std::floor(x);
    return collector.intersect(ray, record) && ray.hitDistance == 4.0 + leaf / 8.0 && record.faceIndex == int(leaf);
}

// Four threads trace rays over a two-level generator (4 bands of 2 leaves) while the main
// thread collapses it, alone or with freeAll, over and over: every ray hits its leaf, and no
// ray reads a child after the collapse freed it.
TEST(RaycasterThreads, RaysDuringCollapsesHitWhatTheyRegenerate) {
    faults = 0;
    SceneCollector collector;
    Band top(0.0f, 2.0f, 4);
    collector.addStaticBoxPrimitive(&top, nullptr, collector.newID());
    std::atomic<bool> stop{false};
    std::atomic<int> misses{0}, rays{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; !stop.load(); ++i) {
                const double x = double((i * 3 + t) % 8) + 0.5;
                if (!hitsLeafAt(collector, x, t)) misses.fetch_add(1);
                rays.fetch_add(1);
            }
        });
    for (int round = 0; round < 300; ++round) {
        while (rays.load() < 4 * round) std::this_thread::yield();  // let rays regenerate first
        if (round % 2) collector.freeAll();
        else collector.collapsePrimitive(&top);
    }
    stop = true;
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(misses.load(), 0);
    EXPECT_EQ(faults.load(), 0);
    EXPECT_GT(collector.generations, 1);
    collector.collapsePrimitive(&top);
    collector.removePrimitive(&top);
}

// Collectors each of whose leaves traces the next from inside its intersect (the last traces
// none): three threads trace the first while the main thread collapses each in turn, over and
// over. A thread inside an inner collector still walks the outer ones, so no collapse frees a
// leaf or child list under it: every ray hits its leaf on every level. Two collectors, six, and
// sixteen (more than a thread's first line of marks holds).
TEST(RaycasterThreads, CollapsesWaitForRaysWalkingThemFromInsideAnotherCollector) {
    for (int depth : {2, 6, 16}) {
        SCOPED_TRACE(depth);
        faults = 0;
        std::vector<std::unique_ptr<SceneCollector>> collectors;
        std::vector<std::unique_ptr<Band>> tops;
        for (int k = 0; k < depth; ++k) collectors.emplace_back(new SceneCollector);
        for (int k = 0; k < depth; ++k) {
            tops.emplace_back(new Band(0.0f, 2.0f, 4, onwardTo(k + 1 < depth ? collectors[size_t(k + 1)].get() : nullptr)));
            collectors[size_t(k)]->addStaticBoxPrimitive(tops.back().get(), nullptr, collectors[size_t(k)]->newID());
        }
        std::atomic<bool> stop{false};
        std::atomic<int> misses{0}, rays{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; !stop.load(); ++i) {
                    if (!hitsLeafAt(*collectors[0], double((i * 3 + t) % 8) + 0.5, t)) misses.fetch_add(1);
                    rays.fetch_add(1);
                }
            });
        for (int round = 0; round < 200; ++round) {
            while (rays.load() < 3 * round) std::this_thread::yield();
            SceneCollector& collector = *collectors[size_t(round % depth)];
            if (round / depth % 2) collector.freeAll();
            else collector.collapsePrimitive(tops[size_t(round % depth)].get());
        }
        stop = true;
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(misses.load(), 0);
        EXPECT_EQ(faults.load(), 0);
        for (int k = 0; k < depth; ++k) {
            collectors[size_t(k)]->collapsePrimitive(tops[size_t(k)].get());
            collectors[size_t(k)]->removePrimitive(tops[size_t(k)].get());
        }
    }
}

// Two threads trace six collectors nested six deep, each leaf tracing the next collector from
// its intersect: both through the same four, then thread 0 through E and F and thread 1 through
// F and E. Their first rays meet inside E and F before going on, each inside the collector the
// other enters next. Neither ray may wait for the other's, at any depth, so both finish; a
// deadlock fails the test and ends the program from a watchdog instead of hanging the run.
TEST(RaycasterThreads, RaysNestedInOppositeOrdersPastFourCollectorsDoNotWait) {
    faults = 0;
    std::vector<std::unique_ptr<SceneCollector>> collectors;
    for (int k = 0; k < 6; ++k) collectors.emplace_back(new SceneCollector);
    SceneCollector* e = collectors[4].get();
    SceneCollector* f = collectors[5].get();
    std::atomic<int> met{0};
    auto meet = [&met] {  // once, for at most ten seconds
        if (met.load() >= 2) return;
        met.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (met.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    };
    const Onward onward[6] = {onwardTo(collectors[1].get()), onwardTo(collectors[2].get()),
                              onwardTo(collectors[3].get()), [=](int thread) { return thread == 0 ? e : f; },
                              [=](int thread) -> SceneCollector* {
                                  if (thread != 0) return nullptr;
                                  meet();
                                  return f;
                              },
                              [=](int thread) -> SceneCollector* {
                                  if (thread != 1) return nullptr;
                                  meet();
                                  return e;
                              }};
    std::vector<std::unique_ptr<Band>> tops;
    for (size_t k = 0; k < 6; ++k) {
        tops.emplace_back(new Band(0.0f, 1.0f, 8, onward[k]));
        collectors[k]->addStaticBoxPrimitive(tops.back().get(), nullptr, collectors[k]->newID());
    }
    std::atomic<int> ready{0}, finished{0}, misses{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < 2) std::this_thread::yield();
            for (int i = 0; i < 500; ++i)
                if (!hitsLeafAt(*collectors[0], double((i * 3 + t) % 8) + 0.5, t)) misses.fetch_add(1);
            finished.fetch_add(1);
        });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (finished.load() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (finished.load() < 2) {
        ADD_FAILURE() << "rays nested in opposite orders still wait for each other after 60 s";
        std::fflush(stdout);
        std::_Exit(EXIT_FAILURE);
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(misses.load(), 0);
    EXPECT_EQ(faults.load(), 0);
    for (size_t k = 0; k < 6; ++k) {
        collectors[k]->collapsePrimitive(tops[k].get());
        collectors[k]->removePrimitive(tops[k].get());
    }
}

// A generator whose generation waits until the test opens its gate (at most ten seconds).
class GatedBand final : public DynamicPrimitive<StaticBox> {
public:
    int isGenerator() override { return 1; }
    void getBBox(StaticBox& out) override { out = slab(10.0f, 1.0f); }
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int, float, StaticBox& left, StaticBox& right) override { left = right = bbox(); }
    int generateChildren(DynamicRaycaster*, int) override {
        entered = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!open && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        return 0;
    }

    std::atomic<bool> entered{false}, open{false};
};

// A ray into generated geometry does not wait while another thread generates elsewhere.
TEST(RaycasterThreads, ARayIntoGeneratedGeometryDoesNotWaitForAnotherGeneration) {
    faults = 0;
    SceneCollector collector;
    Band generated(0.0f, 1.0f, 2);
    GatedBand gated;
    collector.addStaticBoxPrimitive(&generated, nullptr, collector.newID());
    collector.addStaticBoxPrimitive(&gated, nullptr, collector.newID());
    ASSERT_TRUE(hitsLeafAt(collector, 0.5, 0));

    std::thread generating([&] {
        RayRecord ray;
        ray.origin = TracePoint(10.5, 0.0, -5.0);
        ray.dir = Vector(0, 0, 1);
        collector.traceDynamic(ray);
    });
    while (!gated.entered) std::this_thread::yield();
    auto other = std::async(std::launch::async, [&] { return hitsLeafAt(collector, 1.5, 1); });
    const bool answered = other.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    gated.open = true;
    generating.join();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(other.get());
    EXPECT_EQ(faults.load(), 0);
    collector.freeAll();
    collector.removePrimitive(&generated);
    collector.removePrimitive(&gated);
}

}  // namespace
