// The cached texture base through the contrast texture, whose value input is a fixture that
// counts its evaluations: one computation per shading point, and none cached outside a render.
#include "framework/tests/texture/TexFixtureProbe.h"
#include "textures/maya/cached/QuilCachedTexture.h"
#include "textures/maya/nodes/tests/MayaNodeScene.h"

using namespace mayatest;

namespace {

// A contrast node fed by the counting fixture, in a renderer with two threads. The constructor
// only builds the graph; a test calls scene.rc() to begin the render and frame.
struct CachedScene {
    CachedScene() {
        scene.host.getRenderer().setThreadCount(2);
        input = scene.node("TexFixtureCommon");
        scene.set(input, "raw_color", ParamItem::fromAColor(AColor(0.75f, 0.25f, 0.5f, 1.0f)));
        contrast = scene.node("TexMayaContrast");
        scene.connect(contrast, "value", input);
    }
    // The count belongs to the input, not to the contrast node: it goes up when computeColor reads
    // "value" and stays put when the cache answers.
    int computations() {
        return static_cast<TexFixtureProbe*>(PluginBase::getInterface(input, TexFixtureProbeID))->rawEvaluations();
    }
    TextureInterface* tex() { return colorTextureOf(contrast); }
    const ColorShadeCache& cache() { return static_cast<QuilCachedTexture*>(tex())->getColorCache(); }
    // Builds a fresh context for every call, so a repeated colour can only be recognised by
    // thread, slot and stamp, never by the context object.
    AColor colorAt(int thread, int slot, uint32_t stamp, int flags = 0) {
        QuilContext rc;
        rc.threadIndex = thread;
        rc.shadeIndex = slot;
        rc.shadeStamp = stamp;
        rc.rayFlags = flags;
        return tex()->getTexColor(rc);
    }

    NodeScene scene;
    Plugin* input;
    Plugin* contrast;
};

// The first two calls share one computation. Changing the slot, the thread or the stamp adds one
// each, which makes 4, and the last two calls find their entries still in place.
TEST(QuilCachedTexture, OneComputationPerStampAndSlot) {
    CachedScene s;
    s.scene.rc();  // render and frame begin
    const AColor first = s.colorAt(0, 0, 7);
    EXPECT_EQ(s.colorAt(0, 0, 7), first);
    EXPECT_EQ(s.computations(), 1);
    s.colorAt(0, 1, 7);  // another slot
    s.colorAt(1, 0, 7);  // another thread
    s.colorAt(0, 0, 8);  // another point
    EXPECT_EQ(s.computations(), 4);
    s.colorAt(0, 1, 7);
    s.colorAt(1, 0, 7);
    EXPECT_EQ(s.computations(), 4);
}

// The flag bypasses the cache both ways: a matching entry is not used, and the new result is not
// stored.
TEST(QuilCachedTexture, NoCacheFlagComputesAndLeavesTheCache) {
    CachedScene s;
    s.scene.rc();
    s.colorAt(0, 2, 5);
    s.colorAt(0, 2, 5, QuilContext::RAY_NO_CACHE);
    EXPECT_EQ(s.computations(), 2);
    s.colorAt(0, 2, 6, QuilContext::RAY_NO_CACHE);
    EXPECT_EQ(s.computations(), 3);
    // Still 5 after the flagged call with stamp 6, so the next request for stamp 5 is answered
    // without a computation.
    EXPECT_EQ((*s.cache().table(0))[2].stamp, 5u);
    s.colorAt(0, 2, 5);
    EXPECT_EQ(s.computations(), 3);
}

// Slot 40 needs 41 entries. The 40 skipped ones must carry stamp 0, the mark of an empty entry,
// and the other thread's table must not grow.
TEST(QuilCachedTexture, AFarSlotGrowsTheTableWithEmptyEntries) {
    CachedScene s;
    s.scene.rc();
    s.colorAt(1, 40, 9);
    const Table<ColorCacheEntry>* table = s.cache().table(1);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->count(), 41);
    EXPECT_EQ(table->capacity(), 60);
    for (int i = 0; i < 40; ++i) EXPECT_EQ((*table)[i].stamp, 0u) << i;
    EXPECT_EQ((*table)[40].stamp, 9u);
    EXPECT_EQ(s.cache().table(0)->count(), 0);
}

// Uses both threads and a slot other than 0, so that clearing just one table or its first entry
// would fail. The same two requests before and after the new frame make 4 computations.
TEST(QuilCachedTexture, NothingMatchesAfterFrameBegin) {
    CachedScene s;
    s.scene.rc();
    s.colorAt(0, 0, 3);
    s.colorAt(1, 4, 3);
    s.scene.host.frameEnd();
    s.scene.host.frameBegin(1.0);
    for (int thread = 0; thread < 2; ++thread)
        for (int i = 0; i < s.cache().table(thread)->count(); ++i) EXPECT_EQ((*s.cache().table(thread))[i].stamp, 0u);
    s.colorAt(0, 0, 3);
    s.colorAt(1, 4, 3);
    EXPECT_EQ(s.computations(), 4);
}

// Follows one node through its life: 2 computations before the render, 1 more for two calls inside
// it, then 2 more after render end.
TEST(QuilCachedTexture, NoCachingOutsideTheRender) {
    CachedScene s;
    // The input bound as a frame begin would, without making the cache.
    getQuilPluginInterface(s.contrast)->getParameterList()->cacheParams(0.0);
    s.colorAt(0, 0, 3);
    s.colorAt(0, 0, 3);
    EXPECT_EQ(s.computations(), 2);
    EXPECT_FALSE(s.cache().exists());

    s.scene.rc();
    s.colorAt(0, 0, 3);
    s.colorAt(0, 0, 3);
    EXPECT_EQ(s.computations(), 3);

    // The frame has to end before the render does. The scene's begun flag is then cleared by hand,
    // because the host was ended directly.
    s.scene.host.frameEnd();
    s.scene.host.renderEnd();
    s.scene.begun = false;
    EXPECT_FALSE(s.cache().exists());
    s.colorAt(0, 0, 3);
    s.colorAt(0, 0, 3);
    EXPECT_EQ(s.computations(), 5);
}

}  // namespace
