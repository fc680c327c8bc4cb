/*
 * Sets up the DarkTree engine once per process and works out the component folder beside the
 * library holding this code. initDarkTreeEngine runs setUpEngine under a once_flag. A failure
 * before the rebuild leaves as RetryLater, which keeps the flag unset, so the next call starts
 * again from dteInitialize.
 */
#include "materials/brdfs/darktree/DarkTreeEngineInit.h"

#include <dlfcn.h>

#include <mutex>

#include "framework/plugin/Allocation.h"
#include "platform/dte_wrapper/DarkTreeEngine.h"
#include "qutils/ProgressCallback.h"

namespace QUtils {

namespace {

// Thrown out of the one-time set-up so that std::call_once lets the next frame try again.
struct RetryLater {};

void warn(ProgressCallback* log, const char* text) {
    debugPrintf("%s", text);
    if (log) log->warning("%s", text);
}

// Turns whatever the engine call throws into false, so a throwing step is handled like one that
// reports failure.
template <class Call>
bool succeeds(Call call) {
    try {
        return call();
    } catch (...) {
        return false;
    }
}

int setUpEngine(ProgressCallback* log) {
    if (!succeeds([] { return dteInitialize(); })) {
        warn(log, "Failed to initialize DarkTree engine\n");
        throw RetryLater();
    }
    // The address of a function in this library is what lets dladdr name the file it was loaded
    // from.
    const std::string folder = componentFolderOf(reinterpret_cast<const void*>(&initDarkTreeEngine));
    if (folder.empty()) {
        debugPrintf("GetModuleFileName() failed.\n");
        if (log) log->warning("Cannot determine plugin path.\n");
        throw RetryLater();
    }
    if (!succeeds([&folder] { return dteComponentLibsAdd(folder.c_str()); })) {
        debugPrintf("Failed to add DarkTree components from \"%s\"\n", folder.c_str());
        if (log) log->warning("Failed to add DarkTree components from \"%s\"\n", folder.c_str());
        throw RetryLater();
    }
    // The lambda returns true once the rebuild comes back, so 0 here means that it threw.
    const int rebuilt = succeeds([] {
        dteComponentLibsRebuild();
        return true;
    });
    if (log) log->info("DarkTree engine initialized with components from \"%s\"", folder.c_str());
    return rebuilt;
}

}  // namespace

std::string componentFolderOfLibrary(const std::string& libraryPath) {
    if (libraryPath.empty()) return std::string();
    const size_t cut = libraryPath.find_last_of("/\\");
    if (cut == std::string::npos) return "./DTE_Components";
    return libraryPath.substr(0, cut) + "/DTE_Components";  // "/DTE_Components" for the root
}

std::string componentFolderOf(const void* address) {
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fname) return std::string();
    return componentFolderOfLibrary(info.dli_fname);
}

int initDarkTreeEngine(ProgressCallback* log) {
    static std::once_flag once;
    bool setUpNow = false;
    int outcome = 0;
    try {
        // Concurrent callers wait here. Only the caller whose lambda ran sees setUpNow true and
        // returns the rebuild's outcome.
        std::call_once(once, [log, &setUpNow, &outcome] {
            outcome = setUpEngine(log);
            setUpNow = true;
        });
    } catch (const RetryLater&) {
        return 0;
    }
    // Once set up the engine is ready for every later call, also after a rebuild that threw.
    return setUpNow ? outcome : 1;
}

}  // namespace QUtils
