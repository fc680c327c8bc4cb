/*
 * Keeps the list of bitmap files a shader source refers to, each known by its index, from which
 * the generated identifier, file name and gamma are found.
 */
#include <cstdio>

#include "qutils/ShaderSource.h"

namespace QUtils {

int OCLData::addBitmapFile(const char* name, float gamma) {
    if (!name) return -1;
    // One file with two gammas needs two entries, so both must match for an index to be reused.
    for (size_t i = 0; i < bitmapFiles.size(); ++i)
        if (bitmapFiles[i].name == name && bitmapFiles[i].gamma == gamma) return int(i);
    bitmapFiles.push_back({name, gamma});
    return int(bitmapFiles.size()) - 1;
}

int OCLData::getBitmapIdentifier(int index, char* text, int size) const {
    if (!text || size <= 0) return 0;
    // Emptied before the index check, so a bad index leaves an empty string.
    text[0] = '\0';
    if (index < 0 || index >= int(bitmapFiles.size())) return 0;
    std::snprintf(text, size_t(size), "bitmap%d", index);
    return 1;
}

const char* OCLData::getBitmapFileName(int index) const {
    return index >= 0 && index < int(bitmapFiles.size()) ? bitmapFiles[size_t(index)].name.c_str() : nullptr;
}

float OCLData::getBitmapFileGamma(int index) const {
    return index >= 0 && index < int(bitmapFiles.size()) ? bitmapFiles[size_t(index)].gamma : 0.0f;
}

}  // namespace QUtils
