#include "platform/os/DynamicLibrary.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace QUtils {
namespace os {

namespace {
thread_local int lastError = 0;
thread_local std::string lastErrorText;

void noteFailure(int code) {
    lastError = code;
    const char* text = dlerror();
    lastErrorText = text ? text : "";
}
// The loader does not always leave errno set. Then the file itself tells: its open error,
// or ENOEXEC for a file that opens but is no loadable library.
int loadErrorCode(const char* path) {
    if (errno != 0)
        return errno;
    if (!std::strchr(path, '/'))
        return ENOENT;  // searched on the library path and not found there
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return errno;
    close(file);
    return ENOEXEC;
}
}  // namespace

LibraryHandle loadLibrary(const char* path) {
    if (!path) {
        lastError = EINVAL;
        lastErrorText = "no library name";
        return nullptr;
    }
    errno = 0;
    LibraryHandle library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        noteFailure(loadErrorCode(path));
    return library;
}

void* findSymbol(LibraryHandle library, const char* name) {
    if (!library || !name)
        return nullptr;
    dlerror();
    errno = 0;
    void* symbol = dlsym(library, name);
    if (!symbol)
        noteFailure(errno);
    return symbol;
}

bool unloadLibrary(LibraryHandle library) {
    if (!library)
        return false;
    errno = 0;
    if (dlclose(library) == 0)
        return true;
    noteFailure(errno);
    return false;
}

int lastLibraryError() {
    return lastError;
}

std::string lastLibraryErrorText() {
    return lastErrorText;
}

}  // namespace os
}  // namespace QUtils
