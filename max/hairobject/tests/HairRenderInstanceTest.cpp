// Render instances through the hair-primitives library, and its binding by name.
#include "HairPluginTest.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace hairtest {
namespace {

using HairRenderInstance = HairPluginTest;

TEST_F(HairRenderInstance, StaticOrMovingByTheCoreFlag) {
    struct Case {
        bool moving;
        int staticCalls;
        int movingCalls;
    };
    // The counters run on across the loop. In the second case staticCalls is still the 1 left by
    // the first, and only movingCalls goes up, so each case made one instance of its own kind.
    for (const Case& c : {Case{false, 1, 0}, Case{true, 1, 1}}) {
        SCOPED_TRACE(c.moving);
        Object* object = newHairObject();
        QUtils::QuRenderObject* render = renderObject(object);
        INode* node = maxstandin::newNode("helper");
        QUtils::QuilCore core;
        core.settings.movingGeometry = c.moving;
        maxstandin::startDebugCapture();
        QUtils::QuRenderInstance* instance = render->newRenderInstance(node, &core, 17);
        const std::string trace = maxstandin::stopDebugCapture();
        // rfind with position 0 tests for a prefix. An exact comparison would not do, because the
        // first call also traces the binding of the library.
        EXPECT_EQ(trace.rfind("[HairQuObject::newRenderInstance]\n", 0), 0u) << trace;
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(prim->staticCalls, c.staticCalls);
        EXPECT_EQ(prim->movingCalls, c.movingCalls);
        // Never given a hair record: index -1, no per-hair data, no material override.
        EXPECT_EQ(prim->lastHairIndex, -1);
        EXPECT_FALSE(prim->lastPerHair);
        EXPECT_EQ(prim->lastMaterialOverride, 0);
        EXPECT_EQ(instance->initCalls, 1);
        EXPECT_EQ(instance->initObject, render);
        EXPECT_EQ(instance->initNode, node);
        EXPECT_EQ(instance->initCore, &core);
        // The render ID is passed through unchanged; 17 differs from the hair index -1, so a
        // mix-up of the two would show.
        EXPECT_EQ(instance->initRenderID, 17);
        render->deleteRenderInstance(instance);
    }
    EXPECT_EQ(prim->instancesDeleted, 2);
    EXPECT_TRUE(maxstandin::messageBoxes().empty());
}

// A library that returns null gives null silently, while one that throws also gives null but shows
// a message box naming the static or moving call. In neither case may an exception reach the
// renderer.
TEST_F(HairRenderInstance, NullOrThrowingLibraryGivesNull) {
    struct Case {
        HairPrimsMode mode;
        bool moving;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {HairPrimsMode::Null, false, {}},
        {HairPrimsMode::Null, true, {}},
        {HairPrimsMode::Throw, true,
         {"An exception occured when creating moving instance [HairQuPrim.dll]|Exception"}},
        {HairPrimsMode::Throw, false,
         {"An exception occured when creating static instance [HairQuPrim.dll]|Exception"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " moving " << c.moving);
        // Clears the message boxes of the case before; without it the last case would also see the
        // text about the moving instance.
        freshScene();
        prim->mode = c.mode;
        QUtils::QuilCore core;
        core.settings.movingGeometry = c.moving;
        EXPECT_EQ(renderObject(newHairObject())->newRenderInstance(nullptr, &core, 0), nullptr);
        EXPECT_EQ(messageTexts(), c.boxes);
    }
}

// The first use loads the library and later uses share that binding, so the trace has the library
// lines after the first call only.
TEST_F(HairRenderInstance, BindsOnceAndRebindsAfterUnbinding) {
    QUtils::QuRenderObject* render = renderObject(newHairObject());
    QUtils::QuilCore core;
    maxstandin::startDebugCapture();
    QUtils::QuRenderInstance* first = render->newRenderInstance(nullptr, &core, 0);
    QUtils::QuRenderInstance* second = render->newRenderInstance(nullptr, &core, 0);
    EXPECT_EQ(maxstandin::stopDebugCapture(),
              "[HairQuObject::newRenderInstance]\nHairQuPrims2012.dll\nHairQuPrims.dll - OK\n"
              "[HairQuObject::newRenderInstance]\n");
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(maxstandin::libraryLoads(), 1);
    render->deleteRenderInstance(first);
    render->deleteRenderInstance(second);

    // After a render the post-render handler unbinds; the next use binds again.
    oneHairScene();
    // The scene has to contain hair here: with no helpers to delete, post-render would keep the
    // binding and the rebinding below would not be tested.
    maxstandin::broadcast(NOTIFY_PRE_RENDER, nullptr);
    maxstandin::broadcast(NOTIFY_POST_RENDER, nullptr);
    EXPECT_EQ(maxstandin::libraryFrees(), 1);
    QUtils::QuRenderInstance* third = render->newRenderInstance(nullptr, &core, 0);
    EXPECT_NE(third, nullptr);
    // One load for the first use and one for this call. The pre-render in between found the
    // library still bound and added none.
    EXPECT_EQ(maxstandin::libraryLoads(), 2);
    render->deleteRenderInstance(third);
}

// A library that cannot be bound (missing, or lacking any one name even if never called) is
// let go and never tried again; unbinding does not clear that.
TEST_F(HairRenderInstance, FailedBindingIsFinal) {
    for (const char* library : {HAIR_PRIMS_INCOMPLETE, "/nonexistent/HairQuPrims2012.so"}) {
        SCOPED_TRACE(library);
        // The failure is remembered inside the plugin, so each case needs a freshly loaded one;
        // otherwise the second library would not be tried at all.
        unloadPlugin();
        freshScene();
        loadPlugin();
        // Has to come before the first use, as the name is resolved in the single attempt to bind.
        maxstandin::mapLibrary("HairQuPrims2012.dll", library);
        QUtils::QuilCore core;
        QUtils::QuRenderObject* render = renderObject(newHairObject());
        EXPECT_EQ(render->newRenderInstance(nullptr, &core, 0), nullptr);
        core.settings.movingGeometry = true;
        EXPECT_EQ(render->newRenderInstance(nullptr, &core, 0), nullptr);
        render->frameBegin(0, &core);  // setDRA answers 0 too; the export still runs
        EXPECT_EQ(maxstandin::invocations().size(), 1u);
        EXPECT_EQ(maxstandin::libraryLoads(), 1);
        const bool loaded = library == std::string(HAIR_PRIMS_INCOMPLETE);
        // The incomplete library was opened and must be released once. The missing one gave no
        // handle, so there is nothing to free.
        EXPECT_EQ(maxstandin::libraryFrees(), loaded ? 1 : 0);

        oneHairScene();
        maxstandin::broadcast(NOTIFY_PRE_RENDER, nullptr);
        maxstandin::broadcast(NOTIFY_POST_RENDER, nullptr);
        EXPECT_EQ(render->newRenderInstance(nullptr, &core, 0), nullptr);
        EXPECT_EQ(maxstandin::libraryLoads(), 1);
        // These objects run code from the plugin, so they must go before the next round unloads
        // it. Clearing the list afterwards keeps no pointers to deleted objects.
        for (Object* object : objects)
            object->DeleteThis();
        objects.clear();
    }
    // Checks that a partly bound library is not used: not even the functions that were found may
    // be called.
    EXPECT_EQ(prim->staticCalls + prim->movingCalls + prim->setDRACalls, 0);
}

// Eight threads ask for their first instance at about the same moment. One of them must do the
// loading while the rest wait for a finished binding, so there is one load and no null instance.
TEST_F(HairRenderInstance, ThreadedFirstUsesLoadOnce) {
    constexpr int threadCount = 8;
    std::vector<QUtils::QuRenderObject*> renders;
    for (int i = 0; i < threadCount; ++i)
        renders.push_back(renderObject(newHairObject()));
    // The delay stretches the load to 20 ms, so the other threads arrive while the binding is
    // still under way.
    maxstandin::setLoadHook([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    std::atomic<int> ready{0};
    // Sized before the threads start, and each thread writes its own element, so the results need
    // no lock.
    std::vector<QUtils::QuRenderInstance*> instances(threadCount, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back([&, i] {
            QUtils::QuilCore core;
            ++ready;
            // A starting gate: no thread goes on until all eight have counted themselves in, so
            // that slow thread creation does not turn the calls into a sequence.
            while (ready.load() < threadCount)
                std::this_thread::yield();
            instances[size_t(i)] = renders[size_t(i)]->newRenderInstance(nullptr, &core, i);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(maxstandin::libraryLoads(), 1);
    for (int i = 0; i < threadCount; ++i) {
        EXPECT_NE(instances[size_t(i)], nullptr);
        renders[size_t(i)]->deleteRenderInstance(instances[size_t(i)]);
    }
}

}  // namespace
}  // namespace hairtest
