/*
 * Carries out the plug-ins' Windows calls with POSIX calls and platform/os, and keeps the records
 * that tests read. Modules enter themselves in the shared state, where LoadStringA finds their
 * text by instance. Library calls update counts under the state's lock and release it before they
 * load or unload. The folder calls turn backslashes into slashes first, while path splitting and
 * joining work on the text alone.
 */
#include "platform/maxsdk/StandInState.h"

#include "platform/os/DynamicLibrary.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

using maxstandin::State;
using maxstandin::state;

// Only the table's address is kept, so the strings must live as long as the registration.
ModuleRegistration::ModuleRegistration(DllEntryPoint entry, const StringResource* table, std::size_t count)
    : entryPoint(entry), strings(table), stringCount(count) {
    STANDIN_LOCKED(s);
    s.modules.push_back(this);
}

ModuleRegistration::~ModuleRegistration() {
    STANDIN_LOCKED(s);
    s.modules.erase(std::remove(s.modules.begin(), s.modules.end(), this), s.modules.end());
}

int LoadStringA(HINSTANCE instance, unsigned id, char* buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    // Emptied before the lookups, so an unknown instance or id leaves an empty string.
    buffer[0] = 0;
    STANDIN_LOCKED(s);
    // The instance is matched by address before the cast, so a stale or foreign handle is never
    // dereferenced. The lock stays held to the end, which keeps the module registered during the
    // copy.
    if (std::find(s.modules.begin(), s.modules.end(), instance) == s.modules.end())
        return 0;
    const ModuleRegistration* module = static_cast<const ModuleRegistration*>(instance);
    for (std::size_t i = 0; i < module->stringCount; ++i)
        if (module->strings[i].id == id) {
            // One byte is kept for the terminating 0: "Length" with size 4 gives "Len" and the
            // answer 3.
            const std::size_t length = std::min(std::strlen(module->strings[i].text), std::size_t(size - 1));
            std::memcpy(buffer, module->strings[i].text, length);
            buffer[length] = 0;
            return int(length);
        }
    return 0;
}

HMODULE LoadLibraryA(const char* name) {
    if (!name)
        return nullptr;
    std::string path = name;
    std::function<void()> hook;
    {
        STANDIN_LOCKED(s);
        ++s.loads;
        auto mapped = s.libraryMap.find(name);
        if (mapped != s.libraryMap.end())
            path = mapped->second;
        // Copied so that it runs without the lock; a hook that waits for another thread's SDK call
        // would otherwise block that thread.
        hook = s.loadHook;
    }
    if (hook)
        hook();
    return QUtils::os::loadLibrary(path.c_str());
}

void* GetProcAddress(HMODULE module, const char* name) { return QUtils::os::findSymbol(module, name); }

// The lock is released before unloading, and the call is counted even when unloading fails.
BOOL FreeLibrary(HMODULE module) {
    {
        STANDIN_LOCKED(s);
        ++s.frees;
    }
    return QUtils::os::unloadLibrary(module) ? TRUE : FALSE;
}

int MessageBoxA(HWND owner, const char* text, const char* caption, unsigned type) {
    STANDIN_LOCKED(s);
    s.boxes.push_back({owner, text ? text : "", caption ? caption : "", type});
    return 1;
}

namespace {
std::string withSlashes(const char* path) {
    std::string local = path;
    std::replace(local.begin(), local.end(), '\\', '/');
    return local;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Copies [begin, end) into the buffer when it fits with its terminating 0.
bool copyPart(const char* begin, const char* end, char* buffer, std::size_t size) {
    // A null buffer means the caller does not want this part, which counts as success.
    if (!buffer)
        return true;
    const std::size_t length = std::size_t(end - begin);
    // Equal is too small because of the terminating 0: three characters need a size of 4.
    if (length >= size)
        return false;
    std::memcpy(buffer, begin, length);
    buffer[length] = 0;
    return true;
}

void clear(char* buffer, std::size_t size) {
    if (buffer && size)
        buffer[0] = 0;
}
}  // namespace

int _access(const char* path, int mode) {
    if (!path)
        return -1;
    return access(withSlashes(path).c_str(), mode) == 0 ? 0 : -1;
}

// Fails when the folder exists already or its parent is missing, as mkdir does.
BOOL CreateDirectoryA(const char* path, void*) {
    if (!path)
        return FALSE;
    return mkdir(withSlashes(path).c_str(), 0777) == 0 ? TRUE : FALSE;
}

// Finds the borders of the four parts first, then copies. "C:\maps\hair.old.tga" gives "C:",
// "\maps\", "hair.old" and ".tga".
int _splitpath_s(const char* path, char* drive, std::size_t driveSize, char* dir, std::size_t dirSize, char* name,
                 std::size_t nameSize, char* ext, std::size_t extSize) {
    if (!path)
        return 1;
    const char* end = path + std::strlen(path);
    const char* folder = path;
    if (end - path >= 2 && path[1] == ':')
        folder = path + 2;
    const char* file = folder;
    for (const char* c = folder; c < end; ++c)
        if (isSeparator(*c))
            file = c + 1;
    const char* dot = end;
    // Searches backwards for the last dot and stops at the file name, so "a.b\c" has no extension.
    for (const char* c = end; c > file; --c)
        if (c[-1] == '.') {
            dot = c - 1;
            break;
        }
    if (copyPart(path, folder, drive, driveSize) && copyPart(folder, file, dir, dirSize) &&
        copyPart(file, dot, name, nameSize) && copyPart(dot, end, ext, extSize))
        return 0;
    // Parts before the failing one may already be written, so all four are emptied.
    clear(drive, driveSize);
    clear(dir, dirSize);
    clear(name, nameSize);
    clear(ext, extSize);
    return 1;
}

// Adds a separator or dot only where one is missing: "C:", "maps", "hair" and "tga" give
// "C:maps\hair.tga", 15 characters that need a size of 16.
int _makepath_s(char* path, std::size_t size, const char* drive, const char* dir, const char* name, const char* ext) {
    if (!path || !size)
        return 1;
    std::string joined = drive ? drive : "";
    if (dir && *dir) {
        joined += dir;
        if (!isSeparator(joined.back()))
            joined += '\\';
    }
    if (name)
        joined += name;
    if (ext && *ext) {
        if (*ext != '.')
            joined += '.';
        joined += ext;
    }
    if (joined.size() >= size) {
        path[0] = 0;
        return 1;
    }
    std::memcpy(path, joined.c_str(), joined.size() + 1);
    return 0;
}
