// What the lens-file harnesses share: the input written to a scratch file (the readers take
// file names) and the checks of an error record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "qutils/ErrorRecord.h"

namespace lensfuzz {

inline void check(bool ok) {
    if (!ok) std::abort();
}

// One scratch file per process, holding the input; its path.
inline const char* writeScratch(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        char name[] = "/tmp/fuzz_lens_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        return std::string(name);
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return nullptr;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path.c_str();
}

inline void checkError(const QUtils::ErrorRecordRef& error) {
    if (error.empty()) return;
    check(error->source != nullptr && error->nested == nullptr && error->refCount == 1);
    check(std::memchr(error->message, 0, sizeof error->message) != nullptr);
}

}  // namespace lensfuzz
