// The plug-in manager's outside inputs: the ';'-separated folder list (as given on descdump's
// command line or in the environment) and the bytes of a saved state. The first byte chooses.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/descdump/DefaultPluginManager.h"
#include "tools/descdump/PluginLog.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

#define FORMAT(format)                                   \
    do {                                                 \
        va_list args;                                    \
        va_start(args, format);                          \
        std::vsnprintf(text, sizeof text, format, args); \
        va_end(args);                                    \
    } while (0)

// Formats every message, so that each format meets its arguments.
struct FormattingLog : PluginLog {
    void detail(const char* format, ...) override { FORMAT(format); }
    void warning(const char* format, ...) override { FORMAT(format); }
    void error(const char* format, ...) override { FORMAT(format); }
    void info(const char* format, ...) override { FORMAT(format); }
    void endInfo() override {}
    char text[4096];
};

// Hands the bytes out in reads of at most `chunk` bytes.
struct ByteStream : PluginStream {
    ByteStream(const uint8_t* data, size_t size, int chunk) : data(data), size(size), chunk(chunk) {}
    int write(const void* buffer, int bytes, int* written) override {
        out.append(static_cast<const char*>(buffer), size_t(bytes));
        if (written) *written = bytes;
        return 1;
    }
    int read(void* buffer, int bytes, int* bytesRead) override {
        size_t n = size - pos;
        if (n > size_t(bytes)) n = size_t(bytes);
        if (n > size_t(chunk)) n = size_t(chunk);
        std::memcpy(buffer, data + pos, n);
        pos += n;
        if (bytesRead) *bytesRead = int(n);
        return n > 0;
    }
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    int chunk;
    std::string out;
};

void loadFolders(const uint8_t* data, size_t size) {
    // A pattern that no file matches: the list's own handling is what is driven here.
    const std::string list(reinterpret_cast<const char*>(data), size);
    FormattingLog log;
    DefaultPluginManager manager;
    manager.loadPlugins(list.c_str(), "/quil_fuzz_matches_nothing_*.so", nullptr, &log);
    check(manager.enumLibraries(nullptr) == 1);
}

void loadState(const uint8_t* data, size_t size) {
    if (size == 0) return;
    DefaultPluginManager manager;
    manager.setNextInstanceID(7);
    ByteStream in(data + 1, size - 1, 1 + data[0] % 12);
    const int loaded = manager.loadState(&in);
    if (!loaded) {
        check(manager.nextInstanceID() == 7);  // a rejected state changes nothing
        return;
    }
    ByteStream saved(nullptr, 0, 12);
    check(manager.saveState(&saved) == 1);
    check(saved.out.size() == 12 && std::memcmp(saved.out.data(), data + 1, 12) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1)
        loadState(data + 1, size - 1);
    else
        loadFolders(data + 1, size - 1);
    return 0;
}
