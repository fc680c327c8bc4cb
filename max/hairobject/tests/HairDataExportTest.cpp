// The hair data export at frame begin: path and folders, the published call and its failures.
#include "HairPluginTest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace hairtest {
namespace {

using HairDataExport = HairPluginTest;

// A path that does not exist and a plain file both answer false.
bool isFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A drive-style directory resolves inside the temporary folder: its levels below the drive
// are created top down; the drive itself is never tested, so without it nothing is made (and
// the export runs all the same).
TEST_F(HairDataExport, PathBelowDirectory29AndItsFolders) {
    // Here "C:" is an ordinary relative name, so without this step it would be looked up in the
    // folder the tests were started from. TearDown changes back.
    ASSERT_EQ(chdir(tempDir.c_str()), 0);
    for (bool driveExists : {true, false}) {
        SCOPED_TRACE(driveExists);
        // Unloading clears desc, so freshScene registers no descriptor of the old load and
        // loadPlugin registers the new one.
        unloadPlugin();
        // Removes the drive folder that the first pass made, so the second really starts without
        // it.
        std::filesystem::remove_all(tempDir + "/C:");
        if (driveExists) {
            ASSERT_EQ(mkdir((tempDir + "/C:").c_str(), 0777), 0);
        }
        freshScene();
        loadPlugin();
        // This must follow freshScene, which sets directory 29 to the temporary folder.
        maxstandin::setDirectory(29, "C:\\Temp\\Max");
        renderObject(newHairObject())->frameBegin(320, nullptr);
        // The path is passed on with its backslashes whether or not the folders could be made.
        EXPECT_EQ(prim->lastPath, "C:\\Temp\\Max\\quilhair.dra");
        EXPECT_EQ(isFolder(tempDir + "/C:/Temp"), driveExists);
        EXPECT_EQ(isFolder(tempDir + "/C:/Temp/Max"), driveExists);
        ASSERT_EQ(maxstandin::invocations().size(), 1u);
        const maxstandin::Invocation call = maxstandin::invocations()[0];
        // The call carries the path as a string, then the time and the export setting as integers.
        // The setting is 5 because this scene has no hair settings object.
        EXPECT_EQ(call.function, 15);
        EXPECT_EQ(call.t, 320);
        ASSERT_EQ(call.params.size(), 3u);
        EXPECT_EQ(call.params[0].type, 8);
        EXPECT_EQ(call.params[0].s, "C:\\Temp\\Max\\quilhair.dra");
        EXPECT_EQ(call.params[1].type, 1);
        EXPECT_EQ(call.params[1].i, 320);
        EXPECT_EQ(call.params[2].type, 1);
        EXPECT_EQ(call.params[2].i, 5);
        // The code of these objects lies in the plug-in, so they must go before the next pass
        // unloads it. Clearing the list keeps TearDown from deleting them again.
        for (Object* object : objects)
            object->DeleteThis();
        objects.clear();
    }
}

// The path holds 260 characters with its end: a directory one longer than fits skips the
// export with the failure message instead of overrunning it.
TEST_F(HairDataExport, DirectoryTooLongForThePathSkipsTheExport) {
    ASSERT_EQ(chdir(tempDir.c_str()), 0);
    const std::string suffix = "\\quilhair.dra";
    for (std::size_t pathLength : {std::size_t(259), std::size_t(260)}) {
        SCOPED_TRACE(pathLength);
        unloadPlugin();
        freshScene();
        loadPlugin();
        // The suffix has 13 characters. With 246 letters the path has 259 and fills the 260 places
        // with its end; with 247 it has 260 and needs one place more.
        const std::string directory = std::string(pathLength - suffix.size(), 'd');
        maxstandin::setDirectory(29, directory.c_str());
        renderObject(newHairObject())->frameBegin(0, nullptr);
        const bool fits = pathLength < 260;
        EXPECT_EQ(maxstandin::invocations().size(), fits ? 1u : 0u);
        // When the export is skipped, the primitives library must not have been given a path
        // either.
        EXPECT_EQ(prim->lastPath, fits ? directory + suffix : "");
        EXPECT_EQ(messageTexts(), fits ? std::vector<std::string>{} : std::vector<std::string>{"DRA Export failed|Error"});
        for (Object* object : objects)
            object->DeleteThis();
        objects.clear();
    }
}

// The third parameter of the export call is parameter 13 of the first hair settings object in the
// scene list. If that object has no block, the search does not go on to the next one: the settings
// -1 and 9 give 5, not 9.
TEST_F(HairDataExport, SettingFromTheFirstHairSettingsObject) {
    struct Case {
        const char* name;
        std::vector<int> settings;  // parameter 13 of each settings object; -1: no block
        int expected;
    };
    for (const Case& c : {Case{"parameter 13", {2, 9}, 2}, Case{"first has no block", {-1, 9}, 5},
                          Case{"no settings", {}, 5}}) {
        SCOPED_TRACE(c.name);
        freshScene();
        maxstandin::addSceneObject(nullptr);  // skipped
        // An object of another class must be passed over like the null entry.
        maxstandin::addSceneObject(maxstandin::newObject(hairObjectClass));
        for (int setting : c.settings) {
            if (setting >= 0)
                addHairSettings(3, setting);
            else
                maxstandin::addSceneObject(maxstandin::newObject(hairSettingsClass));
        }
        QUtils::QuRenderObject* render = renderObject(newHairObject());
        render->frameBegin(0, nullptr);
        // The plug-in stays loaded from case to case and each case begins at time 0, so the frame
        // is ended here before the next one starts.
        render->frameEnd(0);
        ASSERT_EQ(maxstandin::invocations().size(), 1u);
        EXPECT_EQ(maxstandin::invocations()[0].params[2].i, c.expected);
        if (c.expected != 5) {
            // Exactly one read is expected, of parameter 13, so the block of the second settings
            // object is left alone.
            EXPECT_EQ(logLines({"IParamBlock2::"}), std::vector<std::string>{"IParamBlock2::GetInt 13 0"});
        }
    }
}

// One export a frame; a failed one is tried again by the next hair object of the frame.
TEST_F(HairDataExport, OutcomesMessagesAndRelease) {
    // Two hair objects begin the same frame in each case. One invocation means that the second
    // found the work done, two mean that it tried again. Without the interface both try and show a
    // box, but no call is made.
    struct Case {
        const char* name;
        bool published;
        int status;
        bool throws;
        std::size_t invocations;
        std::vector<std::string> boxes;
    };
    // Only status 1 is a success; 2 fails just as 0 does.
    const Case cases[] = {
        {"exported", true, 1, false, 1, {}},
        {"status 0", true, 0, false, 2, {"DRA Export failed|Error", "DRA Export failed|Error"}},
        {"status 2", true, 2, false, 2, {"DRA Export failed|Error", "DRA Export failed|Error"}},
        {"throws", true, 1, true, 2,
         {"An exeption occured when exporting DRA|Exception", "An exeption occured when exporting DRA|Exception"}},
        {"no interface", false, 1, false, 0,
         {"Can not retrive Hair FP interface|Error", "Can not retrive Hair FP interface|Error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshScene();
        // freshScene publishes the interface, so the case's own choice must come after it.
        maxstandin::setPublishedInterface(c.published, hairFPInterface);
        maxstandin::setInvokeStatus(c.status);
        maxstandin::setInvokeThrows(c.throws);
        QUtils::QuRenderObject* first = renderObject(newHairObject());
        QUtils::QuRenderObject* second = renderObject(newHairObject());
        maxstandin::startDebugCapture();
        first->frameBegin(160, nullptr);
        second->frameBegin(160, nullptr);
        const std::string trace = maxstandin::stopDebugCapture();
        EXPECT_EQ(maxstandin::invocations().size(), c.invocations);
        EXPECT_EQ(messageTexts(), c.boxes);
        // Each call's result value is initialised and freed once, even when the call throws, and
        // no parameter set stays alive.
        EXPECT_EQ(maxstandin::fpValueInits(), int(c.invocations));
        EXPECT_EQ(maxstandin::fpValueFrees(), int(c.invocations));
        EXPECT_EQ(maxstandin::fpParamsAlive(), 0);
        const bool exported = c.published && c.status == 1 && !c.throws;
        // Attempts are counted in the trace because invocations cannot show them all: without the
        // interface there are two attempts and no call.
        std::size_t attempts = 0;
        for (std::size_t at = trace.find("ExportDRA via FP \n"); at != std::string::npos;
             at = trace.find("ExportDRA via FP \n", at + 1))
            ++attempts;
        EXPECT_EQ(attempts, exported ? 1u : 2u);
        // One frameEnd serves both objects: after the case "exported", the next one again counts
        // two calls at the same time 160.
        first->frameEnd(160);
    }
}

TEST_F(HairDataExport, OncePerFrame) {
    QUtils::QuRenderObject* first = renderObject(newHairObject());
    QUtils::QuRenderObject* second = renderObject(newHairObject());
    maxstandin::startDebugCapture();
    first->frameBegin(0, nullptr);
    second->frameBegin(0, nullptr);
    second->frameEnd(0);
    // The library is loaded and the export made inside the first frameBegin; the second object's
    // frameBegin adds only its own line.
    EXPECT_EQ(maxstandin::stopDebugCapture(),
              "HairQuObject::frameBegin\nHairQuPrims2012.dll\nHairQuPrims.dll - OK\nExportDRA via FP \n"
              "HairQuObject --- DRA exported --- \nHairQuObject::frameBegin\nHairQuObject::frameEnd\n");
    // The objects now begin in the other order: the export belongs to whichever comes first, not
    // to a particular object.
    second->frameBegin(160, nullptr);
    first->frameBegin(160, nullptr);
    const std::vector<maxstandin::Invocation> calls = maxstandin::invocations();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].t, 0);
    EXPECT_EQ(calls[1].t, 160);
    // The primitives library is told the path once for each export, so twice for two frames.
    EXPECT_EQ(prim->setDRACalls, 2);
    EXPECT_EQ(prim->lastPath, tempDir + "\\quilhair.dra");
}

TEST_F(HairDataExport, ThreadedFrameBeginsExportOnce) {
    constexpr int threadCount = 8;
    std::vector<QUtils::QuRenderObject*> renders;
    for (int i = 0; i < threadCount; ++i)
        renders.push_back(renderObject(newHairObject()));
    // inside counts the export calls running at the moment and most keeps the highest count seen.
    // The sleep of 20 ms holds a call open long enough for a second one to overlap it.
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    maxstandin::setInvokeHook([&] {
        const int now = ++inside;
        most = std::max(most.load(), now);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        --inside;
    });
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            // Each thread waits until all eight have started, so that their frameBegin calls
            // really compete.
            while (ready.load() < threadCount)
                std::this_thread::yield();
            renders[size_t(i)]->frameBegin(0, nullptr);
        });
    for (std::thread& thread : threads)
        thread.join();
    // One thread exports and the other seven must find it done. The primitives library, too, is
    // loaded once for all of them.
    EXPECT_EQ(maxstandin::invocations().size(), 1u);
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(maxstandin::libraryLoads(), 1);
}

}  // namespace
}  // namespace hairtest
