/*
 * Drives DefaultPluginManager inside the test process, mostly against small fixture libraries, and
 * checks what it logs, what it registers with the host and what its tables hold afterwards. A
 * recording log and a recording host stand in for the real ones, and tests that do not need them
 * pass null. Every test starts with its own manager, so counts begin afresh: the built-in system
 * library makes enumLibraries start at 1, and n loaded libraries give n + 1. Later tests cover
 * plug-in objects and their numbers, the saved counter and descriptors owned by the host.
 */
#include "tools/descdump/DefaultPluginManager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/plugin/QuilPlugin.h"
#include "tools/descdump/PluginLog.h"

namespace {

const std::string fixtures = DESCDUMP_FIXTURES;
const std::string pairDir = fixtures + "/pair";
// The manager appends this directly to a folder name, so the leading slash is the separator:
// "/none/a" becomes "/none/a/quil_*.so".
const char pattern[] = "/quil_*.so";

// This is a macro because va_start must run in the variadic function itself. It relies on the
// parameter being called format, declares a local args, and expands to several statements, so it
// needs a function body of its own.
#define RECORD(kind)                  \
    va_list args;                     \
    va_start(args, format);           \
    record(kind, format, args);       \
    va_end(args)

// Keeps every message as "<operation>: <text>".
struct RecordingLog : PluginLog {
    void detail(const char* format, ...) override { RECORD("detail"); }
    void warning(const char* format, ...) override { RECORD("warning"); }
    void error(const char* format, ...) override { RECORD("error"); }
    void info(const char* format, ...) override { RECORD("info"); }
    // The entry has no colon or text, so a search for "info: " does not pick it up.
    void endInfo() override { lines.push_back("endInfo"); }

    // Text beyond 4095 characters would be cut. The longest message compared here, for the
    // 1106-character folder, needs about 1140.
    void record(const char* kind, const char* format, va_list args) {
        char text[4096];
        std::vsnprintf(text, sizeof text, format, args);
        lines.push_back(std::string(kind) + ": " + text);
    }
    // This is a prefix test that keeps the logged order. compare limits the length to what the
    // line has, so a line shorter than start is simply unequal.
    std::vector<std::string> linesStartingWith(const std::string& start) const {
        std::vector<std::string> found;
        for (const std::string& line : lines)
            if (line.compare(0, start.size(), start) == 0)
                found.push_back(line);
        return found;
    }
    // All severities share one list, so the tests also check how details and infos are
    // interleaved.
    std::vector<std::string> lines;
};

// Records the descriptors that register and unregister with it.
struct RecordingHost : QUtils::QuilPluginHost {
    // The name is copied into a std::string, not kept as a pointer. The recorded names can
    // therefore still be compared after unloadAll, when the library that held the descriptor may
    // be gone.
    void addPluginDesc(QUtils::QuilPluginDesc* desc) override { added.push_back(desc->getName()); }
    void removePluginDesc(QUtils::QuilPluginDesc* desc) override { removed.push_back(desc->getName()); }
    int registerParam(QUtils::QuilPluginDesc*, int, const char*, int, int, const char*) override { return 1; }
    std::vector<std::string> added;
    std::vector<std::string> removed;
};

// Brace lists inside EXPECT_EQ need parentheses around them, because the preprocessor would
// otherwise split the list at its commas.
typedef std::vector<std::string> Lines;

TEST(PluginManager, LoadsReportsAndUnloadsInOrder) {
    DefaultPluginManager manager;
    // A null callback is allowed and just counts.
    EXPECT_EQ(manager.enumLibraries(nullptr), 1);  // the system library
    RecordingLog log;
    RecordingHost host;
    EXPECT_TRUE(manager.loadPlugins(pairDir.c_str(), pattern, &host, &log));

    const std::string folder = pairDir + "/";
    // A library's plug-ins are logged before the line that calls the library loaded. The "2
    // plugin(s)" in the summary counts libraries: three descriptors were found in them.
    EXPECT_EQ(log.lines, (Lines{
                             "info: Loading plugins from \"" + pairDir + "/quil_*.so\"\n",
                             "detail: loadLibrary(" + pairDir + "/quil_*.so)\n",
                             "detail: Found plugin \"AlphaTwo\"\n",
                             "detail: Found plugin \"AlphaOne\"\n",
                             "detail: Plugin library \"" + folder + "quil_DumpAlpha.so\" loaded.\n",
                             "detail: Found plugin \"BetaOnly\"\n",
                             "detail: Plugin library \"" + folder + "quil_DumpBeta.so\" loaded.\n",
                             "info: 2 plugin(s) loaded successfully\n",
                             "endInfo",
                             "info: Finished loading plugins.\n",
                         }));
    EXPECT_EQ(host.added, (Lines{"AlphaTwo", "AlphaOne", "BetaOnly"}));
    // The system library plus two loaded ones. The 3 on the next line is a different count, the
    // descriptors AlphaTwo, AlphaOne and BetaOnly.
    EXPECT_EQ(manager.enumLibraries(nullptr), 3);
    EXPECT_EQ(manager.enumPluginDescs(nullptr), 3);

    // Returning 0 stops the enumeration. After the first name the size is 1, which is below 2, so
    // it goes on; after the second it stops.
    struct StopAtSecond : EnumPluginDescCallback {
        int operator()(PluginDesc* desc) override {
            names.push_back(desc->getName());
            return names.size() < 2;
        }
        Lines names;
    } stop;
    // The result counts the descriptors visited, including the one that stopped the walk.
    // Libraries are visited newest first, while the order inside a library stays as registered, so
    // BetaOnly precedes AlphaTwo.
    EXPECT_EQ(manager.enumPluginDescs(&stop), 2);
    EXPECT_EQ(stop.names, (Lines{"BetaOnly", "AlphaTwo"}));

    // Unregistering follows that same walk, newest library first, and leaves the system library in
    // place.
    EXPECT_EQ(manager.unloadAll(&host), 1);
    EXPECT_EQ(host.removed, (Lines{"BetaOnly", "AlphaTwo", "AlphaOne"}));
    EXPECT_EQ(manager.enumLibraries(nullptr), 1);
    EXPECT_EQ(manager.findPluginDescByName("AlphaOne"), nullptr);
}

TEST(PluginManager, SplitsAndCleansTheFolderList) {
    // The list ends at its first empty item, so "/none/a;;/none/b" searches one folder and
    // ";/none/a" none. Leading blanks are dropped, runs of slashes are joined and trailing slashes
    // or backslashes removed, except that a double slash at the very start is kept.
    struct Case {
        const char* list;
        Lines searched;
    } cases[] = {
        {"/none/a;;/none/b", {"/none/a/quil_*.so"}},
        {"/none/a;/none/b;", {"/none/a/quil_*.so", "/none/b/quil_*.so"}},
        {";/none/a", {}},
        {"", {}},
        {nullptr, {}},
        {" \t//none//a", {"//none/a/quil_*.so"}},
        {"/none///a\\/", {"/none/a/quil_*.so"}},
    };
    for (const Case& c : cases) {
        DefaultPluginManager manager;
        RecordingLog log;
        // Folders that do not exist, an empty list and a null list all still return true.
        EXPECT_TRUE(manager.loadPlugins(c.list, pattern, nullptr, &log));
        Lines searched;
        const std::string prefix = "info: Loading plugins from \"";
        // The 2 removes the closing quote and the newline. For "/none/a/quil_*.so" the line has 47
        // characters and the prefix 28, which leaves the 17 of the path.
        for (const std::string& line : log.linesStartingWith(prefix))
            searched.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 2));
        EXPECT_EQ(searched, c.searched) << (c.list ? c.list : "(null)");
        EXPECT_EQ(log.lines.back(), "info: Finished loading plugins.\n");
    }
}

// Names are never cut: a cut folder name could search another folder.
TEST(PluginManager, RejectsOverLongFoldersWithoutCuttingThem) {
    DefaultPluginManager manager;
    RecordingLog log;
    const std::string longFolder = "/none/" + std::string(1100, 'x');
    // The joined text is a temporary that lives until the call has returned, which is long enough
    // for the manager to read it.
    EXPECT_TRUE(manager.loadPlugins((longFolder + ";" + pairDir).c_str(), pattern, nullptr, &log));
    EXPECT_EQ(log.linesStartingWith("error: "), (Lines{"error: Plugin path too long: \"" + longFolder + "/quil_*.so\"\n"}));
    EXPECT_EQ(manager.enumLibraries(nullptr), 3);  // the next folder is still searched

    // Short enough for a folder item, too long for a library path.
    const std::string deepFolder = "/none/" + std::string(600, 'z');
    RecordingLog deepLog;
    manager.loadPlugins(deepFolder.c_str(), pattern, nullptr, &deepLog);
    // 606 characters plus 10 for the pattern fail at the later check, with the same message as the
    // longer folder above.
    EXPECT_EQ(deepLog.linesStartingWith("error: "), (Lines{"error: Plugin path too long: \"" + deepFolder + "/quil_*.so\"\n"}));

    // Only the first 51200 characters of a list are read; the folder they cut is rejected.
    std::string list;
    const std::string item = "/none/" + std::string(394, 'y');  // 400 characters
    // 130 items of 401 characters make 52130, so the list is longer than what is read. After 127
    // whole items (50927 characters) 273 remain, which cut item 128 short.
    for (int i = 0; i < 130; ++i)
        list += item + ";";
    DefaultPluginManager other;
    RecordingLog otherLog;
    other.loadPlugins(list.c_str(), pattern, nullptr, &otherLog);
    EXPECT_EQ(otherLog.linesStartingWith("info: Loading plugins from").size(), 127u);  // 127 × 401 < 51200
    // The cut item gives the one error, and the items after it are not reached.
    EXPECT_EQ(otherLog.linesStartingWith("error: Plugin path too long").size(), 1u);
}

TEST(PluginManager, LibraryWithoutGetLibDescIsNotCounted) {
    DefaultPluginManager manager;
    RecordingLog log;
    const std::string folder = fixtures + "/noexport";
    manager.loadPlugins(folder.c_str(), pattern, nullptr, &log);
    // A library that matches the pattern but offers no plug-ins is passed over quietly: neither a
    // warning nor an error is logged, and the summary says 0.
    EXPECT_EQ(log.lines, (Lines{
                             "info: Loading plugins from \"" + folder + "/quil_*.so\"\n",
                             "detail: loadLibrary(" + folder + "/quil_*.so)\n",
                             "info: 0 plugin(s) loaded successfully\n",
                             "endInfo",
                             "info: Finished loading plugins.\n",
                         }));
    EXPECT_EQ(manager.enumLibraries(nullptr), 1);
}

TEST(PluginManager, FailingLibrariesAreReportedAndSkipped) {
    char tempName[] = "/tmp/plugin_manager_XXXXXX";
    // mkdtemp writes the final name into tempName, which is why the array itself serves as the
    // folder name further down.
    const std::string broken = std::string(mkdtemp(tempName)) + "/quil_Broken.so";
    FILE* file = std::fopen(broken.c_str(), "w");
    ASSERT_NE(file, nullptr);
    // Plain text under a matching file name makes the system loader refuse the file.
    std::fputs("not a library", file);
    std::fclose(file);

    const std::string throwsDir = fixtures + "/throws";
    const std::string folders = std::string(tempName) + ";" + throwsDir;
    DefaultPluginManager manager;
    RecordingLog log;
    EXPECT_TRUE(manager.loadPlugins(folders.c_str(), pattern, nullptr, &log));
    const Lines errors = log.linesStartingWith("error: ");
    // The count is asserted before the two entries are indexed. Their order follows the folder
    // list, the broken file first.
    ASSERT_EQ(errors.size(), 2u);
    // rfind with position 0 tests for a prefix. The text after the bracket comes from the system
    // loader and may differ between systems, so it is left out of the comparison.
    EXPECT_EQ(errors[0].rfind("error: Error loading plugin library \"" + broken + "\" (", 0), 0u) << errors[0];
    // For a library that throws there is no loader text, so the message ends right after the path.
    EXPECT_EQ(errors[1], "error: Error loading plugin library \"" + throwsDir + "/quil_DumpThrows.so\"\n");
    EXPECT_EQ(manager.enumLibraries(nullptr), 1);  // the throwing library's record is dropped

    unlink(broken.c_str());
    rmdir(tempName);
}

// A library that throws while it is loaded is a failed library: the files after it in the
// folder are still loaded.
TEST(PluginManager, LibraryThrowingWhileLoadedIsSkipped) {
    const std::string throwing = fixtures + "/ctorthrows";
    DefaultPluginManager manager;
    RecordingLog log;
    RecordingHost host;
    EXPECT_TRUE(manager.loadPlugins(throwing.c_str(), pattern, &host, &log));
    EXPECT_EQ(log.linesStartingWith("error: "),
              (Lines{"error: Error loading plugin library \"" + throwing + "/quil_DumpCtorThrows.so\"\n"}));
    EXPECT_EQ(host.added, (Lines{"BetaOnly"}));
    // The system library and the one good library. The one that threw leaves no record.
    EXPECT_EQ(manager.enumLibraries(nullptr), 2);
}

// A folder reached twice (directly or through another spelling) registers its libraries once.
TEST(PluginManager, LibraryReachedTwiceIsRegisteredOnce) {
    const std::string folders = pairDir + ";" + fixtures + "/./pair;" + pairDir;
    DefaultPluginManager manager;
    RecordingLog log;
    RecordingHost host;
    EXPECT_TRUE(manager.loadPlugins(folders.c_str(), pattern, &host, &log));
    EXPECT_EQ(host.added, (Lines{"AlphaTwo", "AlphaOne", "BetaOnly"}));
    EXPECT_EQ(manager.enumLibraries(nullptr), 3);
    // Without a warning, the repeat was recognised as the same library and not as a clash of
    // plug-in IDs. The second and third folder items each end with a summary of 0.
    EXPECT_EQ(log.linesStartingWith("warning: "), Lines{});
    EXPECT_EQ(log.linesStartingWith("info: 0 plugin(s)").size(), 2u);
}

TEST(PluginManager, DuplicatePluginIDsKeepTheFirst) {
    DefaultPluginManager manager;
    RecordingLog log;
    RecordingHost host;
    const std::string folder = fixtures + "/dup";
    manager.loadPlugins(folder.c_str(), pattern, &host, &log);
    EXPECT_EQ(log.linesStartingWith("warning: "), (Lines{"warning: Duplicate plugin IDs: DupFirst and DupSecond\n"}));
    // The host hears only of accepted descriptors, so DupSecond is missing here although the
    // manager can still find it by name.
    EXPECT_EQ(host.added, (Lines{"DupFirst", "DupUnique"}));
    ASSERT_NE(manager.findPluginDesc(2020030101), nullptr);
    EXPECT_STREQ(manager.findPluginDesc(2020030101)->getName(), "DupFirst");
    EXPECT_NE(manager.findPluginDescByName("DupSecond"), nullptr);  // rejected, still listed
    EXPECT_EQ(manager.enumPluginDescs(nullptr), 3);
    // A duplicate ID does not make its library fail: both libraries count as loaded.
    EXPECT_EQ(log.linesStartingWith("info: 2 plugin(s)").size(), 1u);
}

TEST(PluginManager, NumbersPluginObjects) {
    DefaultPluginManager manager;
    manager.loadPlugins(pairDir.c_str(), pattern, nullptr, nullptr);
    const uint64_t alphaID = manager.findPluginDescByName("AlphaOne")->getPluginID();

    // An instance ID of 0 asks the manager to assign the next number; any other value is a request
    // for exactly that ID.
    Plugin* first = manager.newPluginByName("AlphaOne", nullptr, 0);
    Plugin* second = manager.newPlugin(alphaID, nullptr, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getInstanceID(), 1u);
    EXPECT_EQ(second->getInstanceID(), 2u);
    EXPECT_EQ(manager.newPlugin(alphaID, nullptr, 2), nullptr);  // in use
    Plugin* given = manager.newPluginByName("BetaOnly", nullptr, 10);
    ASSERT_NE(given, nullptr);
    // Despite its name, the call returns the last number handed out, not the one to come.
    EXPECT_EQ(manager.nextInstanceID(), 2u);  // a given ID does not move the counter
    EXPECT_EQ(manager.newPlugin(12345, nullptr, 0), nullptr);
    EXPECT_EQ(manager.nextInstanceID(), 3u);  // a failed call uses up a number
    EXPECT_EQ(manager.newPluginByName("NoSuch", nullptr, 0), nullptr);

    EXPECT_EQ(manager.findPlugin(10), given);
    // The object's own ID and the manager's lookup must change together, so the old number is
    // checked as well as the new one.
    manager.setPluginInstanceID(given, 20);
    EXPECT_EQ(manager.findPlugin(10), nullptr);
    EXPECT_EQ(manager.findPlugin(20), given);
    EXPECT_EQ(given->getInstanceID(), 20u);

    struct Collect : EnumPluginCallback {
        int operator()(Plugin* plugin) override {
            ids.push_back(plugin->getInstanceID());
            return 1;
        }
        std::vector<uint64_t> ids;
    } collect;
    EXPECT_EQ(manager.enumPlugins(&collect), 3);
    EXPECT_EQ(collect.ids, (std::vector<uint64_t>{1, 2, 20}));

    char name[600];
    EXPECT_EQ(manager.getPluginFileName(given, name, sizeof name), 1);
    EXPECT_EQ(std::string(name), pairDir + "/quil_DumpBeta.so");
    // The size includes the terminator: 5 leaves room for four characters, and 1 gives an empty
    // string. A cut name still returns 1.
    EXPECT_EQ(manager.getPluginFileName(first, name, 5), 1);
    EXPECT_EQ(std::string(name), pairDir.substr(0, 4));
    EXPECT_EQ(manager.getPluginFileName(first, name, 1), 1);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(manager.getPluginFileName(nullptr, name, sizeof name), 0);

    EXPECT_EQ(manager.deletePlugin(first), 1);
    EXPECT_EQ(manager.findPlugin(1), nullptr);
    EXPECT_EQ(manager.enumPlugins(nullptr), 2);
    // Deleting everything also puts the counter back to 0. The pointers taken above must not be
    // used after this.
    manager.deleteAllPlugins();
    EXPECT_EQ(manager.enumPlugins(nullptr), 0);
    EXPECT_EQ(manager.nextInstanceID(), 0u);
}

// Reads back what was written; a read of more than is left moves only what is left.
struct MemoryStream : PluginStream {
    // Writing appends and leaves readPos alone, so a stream that was just saved can be loaded from
    // its start.
    int write(const void* buffer, int bytes, int* written) override {
        bytesOut.insert(bytesOut.end(), static_cast<const unsigned char*>(buffer),
                        static_cast<const unsigned char*>(buffer) + bytes);
        *written = bytes;
        return 1;
    }
    // A short read still returns 1, so the caller has to compare bytesRead with what it asked for.
    // With 7 bytes left, a request for 12 moves 7.
    int read(void* buffer, int bytes, int* bytesRead) override {
        const int left = int(bytesOut.size()) - readPos;
        const int n = bytes < left ? bytes : left;
        std::memcpy(buffer, bytesOut.data() + readPos, size_t(n));
        readPos += n;
        *bytesRead = n;
        return 1;
    }
    std::vector<unsigned char> bytesOut;
    int readPos = 0;
};

TEST(PluginManager, SavesAndLoadsTheInstanceCounter) {
    DefaultPluginManager manager;
    // All eight bytes differ, so a wrong byte order would show in the saved record.
    manager.setNextInstanceID(0x0102030405060708ull);
    MemoryStream saved;
    EXPECT_EQ(manager.saveState(&saved), 1);
    // Four leading bytes that loadState checks, then the counter with its lowest byte first.
    EXPECT_EQ(saved.bytesOut, (std::vector<unsigned char>{0, 1, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1}));

    DefaultPluginManager loaded;
    loaded.setNextInstanceID(99);
    MemoryStream wrongTag;
    wrongTag.bytesOut = {1, 1, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(loaded.loadState(&wrongTag), 0);
    MemoryStream shortRecord;
    shortRecord.bytesOut = {0, 1, 0, 0, 8, 7, 6};
    EXPECT_EQ(loaded.loadState(&shortRecord), 0);
    // Both failed loads, one with a different first byte and one that stops inside the counter,
    // leave the old value in place.
    EXPECT_EQ(loaded.nextInstanceID(), 99u);
    EXPECT_EQ(loaded.loadState(&saved), 1);
    EXPECT_EQ(loaded.nextInstanceID(), 0x0102030405060708ull);
}

// A host-side descriptor: counts its registrations.
struct SystemDesc : PluginDesc {
    explicit SystemDesc(const char* name) : name(name) {}
    // Every instance reports the same ID, so a lookup by ID shows which descriptor comes first in
    // the table.
    uint64_t getPluginID() override { return 7; }
    Plugin* newPlugin(PluginBase*) override { return nullptr; }
    void deletePlugin(Plugin*) override {}
    int supportsInterface(InterfaceID) override { return 0; }
    const char* getName() override { return name; }
    void registerPlugin(PluginBase*) override { ++registered; }
    void unregisterPlugin(PluginBase*) override { --registered; }
    const char* name;
    int registered = 0;
};

TEST(PluginManager, SystemDescriptors) {
    // The descriptors are declared outside the block because the manager's destructor still calls
    // them.
    SystemDesc a("SysA"), b("SysB");
    {
        DefaultPluginManager manager;
        EXPECT_EQ(manager.addSystemPluginDesc(&a, nullptr), 1);
        EXPECT_EQ(manager.addSystemPluginDesc(&b, nullptr), 1);
        EXPECT_EQ(manager.addSystemPluginDesc(&a, nullptr), 1);  // moved, registered once
        EXPECT_EQ(a.registered, 1);
        // Host descriptors belong to the system library, so adding them changes the descriptor
        // count but not the library count.
        EXPECT_EQ(manager.enumLibraries(nullptr), 1);
        EXPECT_EQ(manager.enumPluginDescs(nullptr), 2);
        EXPECT_EQ(manager.findPluginDescByName("SysB"), &b);
        EXPECT_EQ(manager.findPluginDesc(7), &b);  // table order after the move: b, a

        EXPECT_EQ(manager.removeSystemPluginDesc(&b, nullptr), 1);
        EXPECT_EQ(b.registered, 0);
        EXPECT_EQ(manager.removeSystemPluginDesc(&b, nullptr), 1);  // absent: still 1
        EXPECT_EQ(manager.enumPluginDescs(nullptr), 1);
    }
    EXPECT_EQ(a.registered, 0);  // the destructor clears the system table
}

}  // namespace
