/*
 * Raises SIGTRAP only when /proc/self/status names a tracer, because the signal's default action
 * would end an untraced process.
 */
#include "platform/os/DebugBreak.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/DebugOutput.h"

namespace QUtils {
namespace os {

// Compares the key at line starts only; atoi skips the blanks, so "TracerPid:\t42" gives 42. Null
// text gives 0.
int tracerPidFromStatus(const char* statusText) {
    static const char key[] = "TracerPid:";
    for (const char* line = statusText; line && *line;) {
        if (std::strncmp(line, key, sizeof(key) - 1) == 0)
            return std::atoi(line + sizeof(key) - 1);
        line = std::strchr(line, '\n');
        if (line)
            ++line;
    }
    return 0;
}

bool isDebuggerAttached() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    // An unreadable status file counts as no debugger.
    if (!status)
        return false;
    // Text past the first 4095 bytes is not examined.
    char text[4096];
    const size_t length = std::fread(text, 1, sizeof(text) - 1, status);
    std::fclose(status);
    text[length] = 0;
    return tracerPidFromStatus(text) != 0;
}

void debugBreak() {
    if (isDebuggerAttached())
        std::raise(SIGTRAP);
    else
        debugOutput("[debugBreak] Break requested; no debugger attached.\n");
}

}  // namespace os
}  // namespace QUtils
