#include "platform/os/DynamicLibrary.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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
// Reads exactly size bytes at offset; false when the file holds fewer.
bool readAt(int file, uint64_t offset, void* buffer, size_t size) {
    char* out = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t got = pread(file, out, size, off_t(offset));
        if (got <= 0) return false;
        out += got;
        offset += uint64_t(got);
        size -= size_t(got);
    }
    return true;
}

bool within(uint64_t offset, uint64_t size, uint64_t fileSize) {
    return offset <= fileSize && size <= fileSize - offset;
}

// The loader maps every loadable segment of a library file; a segment that reaches past the end
// of a cut file faults when it is touched (SIGBUS), deep inside the loader. So a 64-bit ELF file
// is checked first: its header table and every segment it names must lie inside the file. Files
// that are not 64-bit ELF are left to the loader, which refuses them by their header.
bool holdsItsSegments(const char* path, std::string& problem) {
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return true;  // the loader reports the open error
    struct stat info;
    Elf64_Ehdr header;
    bool whole = true;
    if (fstat(file, &info) == 0 && readAt(file, 0, &header, sizeof header) &&
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64) {
        const uint64_t fileSize = uint64_t(info.st_size);
        const uint64_t tableSize = uint64_t(header.e_phnum) * header.e_phentsize;
        whole = header.e_phentsize == sizeof(Elf64_Phdr) && within(header.e_phoff, tableSize, fileSize);
        for (int i = 0; whole && i < header.e_phnum; ++i) {
            Elf64_Phdr segment;
            whole = readAt(file, header.e_phoff + uint64_t(i) * sizeof segment, &segment, sizeof segment) &&
                    (segment.p_type != PT_LOAD || within(segment.p_offset, segment.p_filesz, fileSize));
        }
        if (!whole) problem = "the file is cut short: it ends before the segments its header names";
    }
    close(file);
    return whole;
}
// holdsItsSegments, with a failure noted as the loader's would be.
__attribute__((noinline)) bool checkSegments(const char* path) {
    std::string problem;
    if (holdsItsSegments(path, problem))
        return true;
    lastError = ENOEXEC;
    lastErrorText = std::string(path) + ": " + problem;
    return false;
}
}  // namespace

LibraryHandle loadLibrary(const char* path) {
    if (!path) {
        lastError = EINVAL;
        lastErrorText = "no library name";
        return nullptr;
    }
    if (std::strchr(path, '/') && !checkSegments(path))
        return nullptr;
    // No object with a destructor may live in this frame across dlopen: the loader is declared
    // not to throw, yet a library's static constructor may, and a frame with cleanups but no
    // entry for that call would end the process instead of letting the exception through.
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
