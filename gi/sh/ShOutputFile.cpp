#include "gi/sh/ShOutputFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace QUtils {

namespace {

std::atomic<unsigned> temporaryCounter{0};

}  // namespace

ShOutputFile::ShOutputFile(const char* path) {
    if (!path || !*path) return;
    target = path;
    // A name of our own beside the target (same folder, so the rename stays on one file system),
    // created exclusively; the permissions follow the umask as a plain create would.
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = target + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(temporaryCounter++);
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            stream = fdopen(fd, "wb");
            if (!stream) {
                close(fd);
                unlink(temporary.c_str());
            }
            return;
        }
        if (errno != EEXIST) return;
    }
}

ShOutputFile::~ShOutputFile() { discard(); }

bool ShOutputFile::write(const void* data, size_t bytes) {
    return stream && (bytes == 0 || std::fwrite(data, 1, bytes, stream) == bytes);
}

bool ShOutputFile::commit() {
    if (!stream) return false;
    const bool written = std::fflush(stream) == 0 && !std::ferror(stream);
    const bool closed = std::fclose(stream) == 0;
    stream = nullptr;
    if (!written || !closed || std::rename(temporary.c_str(), target.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

void ShOutputFile::discard() {
    if (!stream) return;
    std::fclose(stream);
    stream = nullptr;
    unlink(temporary.c_str());
}

}  // namespace QUtils
