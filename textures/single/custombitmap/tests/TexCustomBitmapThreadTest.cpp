// The custom bitmap's one-time set-up under concurrent first lookups.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "textures/single/custombitmap/tests/CustomBitmapScene.h"

using namespace QUtils;
using namespace bitmaptest;

namespace {

// Eight render threads make the first lookup together: one set-up, one buffer, one image.
TEST(TexCustomBitmap, ConcurrentFirstLookupsSetUpOnce) {
    // A race may not show in a single run, so the whole scene is rebuilt and raced twenty times.
    for (int round = 0; round < 20; ++round) {
        CustomBitmapScene s(8);
        std::vector<NamedShadeData> objects;
        // Only object 0 names the first image, so the winning thread decides the colour. The list
        // is filled completely before addresses are taken below, since growth would move its
        // elements.
        for (int i = 0; i < 8; ++i) objects.emplace_back("bmpname", i == 0 ? "first.png" : "second.png");
        s.begin();
        std::vector<QuilContext> contexts;
        for (int i = 0; i < 8; ++i) {
            contexts.push_back(s.contextOn(&objects[i], 0.25f, 0.25f));
            contexts.back().threadIndex = i;
        }
        std::atomic<int> ready{0};
        std::vector<AColor> results(8);
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&, i] {
                ready++;
                // Holds each thread until all eight have started, so their first lookups fall
                // close together.
                while (ready.load() < 8) {
                }
                results[i] = colorOf(s.texture)->getTexColor(contexts[i]);
            });
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(StandInBitmaps::record().created, 1);
        // Which image wins is left open; the results only have to agree with each other.
        for (const AColor& c : results) EXPECT_EQ(c, results[0]);
        s.end();
        EXPECT_EQ(StandInBitmaps::record().alive, 0);
    }
}

}  // namespace
