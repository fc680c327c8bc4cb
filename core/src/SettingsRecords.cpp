/*
 * Manages the memory behind the output options: the record owns its frame array and both strings,
 * and each setter frees the old value before storing its own copy.
 */
#include "qutils/SettingsRecords.h"

#include <cstring>

namespace QUtils {

namespace {

char* copyOrNull(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

}  // namespace

OutputOptions::~OutputOptions() {
    delete[] frames;
    std::free(fileName);
    std::free(folder);
}

// The returned ints are uninitialised, so the caller must fill them; a count of zero or less
// returns null.
int* OutputOptions::replaceFrames(int count) {
    delete[] frames;
    frames = nullptr;
    frameCount = count > 0 ? count : 0;
    if (frameCount) frames = new int[frameCount];
    return frames;
}

void OutputOptions::setFileName(const char* text) {
    std::free(fileName);
    fileName = copyOrNull(text);
}

void OutputOptions::setFolder(const char* text) {
    std::free(folder);
    folder = copyOrNull(text);
}

}  // namespace QUtils
