/*
 * Sends text to stderr or, during a capture, to a string, with one lock guarding both the switch
 * and the text.
 */
#include "platform/os/DebugOutput.h"

#include <cstdio>
#include <mutex>

namespace QUtils {
namespace os {

namespace {
std::mutex sinkLock;
bool capturing = false;
std::string captured;
}  // namespace

void debugOutput(const char* text) {
    std::lock_guard<std::mutex> guard(sinkLock);
    if (capturing)
        captured += text;
    else
        std::fputs(text, stderr);
}

void startDebugCapture() {
    std::lock_guard<std::mutex> guard(sinkLock);
    capturing = true;
    // stopDebugCapture moves the text out, so the string's content is unspecified until cleared
    // here.
    captured.clear();
}

std::string stopDebugCapture() {
    std::lock_guard<std::mutex> guard(sinkLock);
    capturing = false;
    return std::move(captured);
}

}  // namespace os
}  // namespace QUtils
