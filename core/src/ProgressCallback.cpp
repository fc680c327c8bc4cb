/*
 * Turns printf-style reports into entries of one message list and keeps a separate status text.
 * The variadic methods pass their arguments to vmessage(), which formats them and hands the text
 * to message() for storing. List and text share messageLock, so several threads may report and
 * read at once.
 */
#include "qutils/ProgressCallback.h"

#include <cstdio>

namespace QUtils {

ProgressCallback::~ProgressCallback() {}

// Formats into a local buffer before message() takes the lock. Text beyond 4095 characters is cut,
// as the last byte holds the terminator.
void ProgressCallback::vmessage(int level, const char* format, va_list args) {
    char buffer[4096];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    message(level, buffer);
}

void ProgressCallback::info(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vmessage(level, format, args);
    va_end(args);
}

void ProgressCallback::info(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vmessage(None, format, args);
    va_end(args);
}

void ProgressCallback::warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vmessage(Warning, format, args);
    va_end(args);
}

void ProgressCallback::error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vmessage(Error, format, args);
    va_end(args);
}

void ProgressCallback::status(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vmessage(Status, format, args);
    va_end(args);
}

void ProgressCallback::printMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vmessage(None, format, args);
    va_end(args);
}

void ProgressCallback::message(int level, const char* text) {
    std::lock_guard<std::mutex> guard(messageLock);
    messages.push_back({level, text});
}

// Unlike message(), this keeps a type as well and turns null text into an empty string.
void ProgressCallback::logMessage(int type, int level, const char* text) {
    std::lock_guard<std::mutex> guard(messageLock);
    messages.push_back({level, text ? text : "", type});
}

void ProgressCallback::setText(const char* text) {
    std::lock_guard<std::mutex> guard(messageLock);
    statusText = text ? text : "";
}

void ProgressCallback::endText() {
    std::lock_guard<std::mutex> guard(messageLock);
    statusText.clear();
}

std::string ProgressCallback::getText() {
    std::lock_guard<std::mutex> guard(messageLock);
    return statusText;
}

void ProgressCallback::clearMessages() {
    std::lock_guard<std::mutex> guard(messageLock);
    messages.clear();
}

// Returns a copy made under the lock, so the caller can walk through it while other threads add
// messages.
std::vector<ProgressCallback::Message> ProgressCallback::getMessages() {
    std::lock_guard<std::mutex> guard(messageLock);
    return messages;
}

}  // namespace QUtils
