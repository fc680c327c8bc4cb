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
    const int rebuilt = succeeds([] {
        dteComponentLibsRebuild();
        return true;
    });
    if (log) log->info("DarkTree engine initialized with components from \"%s\"", folder.c_str());
    return rebuilt;
}

}  // namespace

std::string componentFolderOf(const void* address) {
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return std::string();
    std::string path(info.dli_fname);
    const size_t cut = path.find_last_of("/\\");
    path.resize(cut == std::string::npos || cut == 0 ? 0 : cut);
    if (path.empty()) path = ".";
    return path + "/DTE_Components";
}

int initDarkTreeEngine(ProgressCallback* log) {
    static std::once_flag once;
    static int outcome = 0;
    try {
        std::call_once(once, [log] { outcome = setUpEngine(log); });
    } catch (const RetryLater&) {
        return 0;
    }
    return outcome;
}

}  // namespace QUtils
