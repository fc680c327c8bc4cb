// The stand-in DarkTree engine's material file parser on arbitrary text: it accepts or rejects
// without reading past the input, and what it accepts stays within its bounds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/dte_wrapper/DarkTreeMaterialFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static dte::MaterialFile file;
    std::string error;
    if (!dte::parseMaterialText(reinterpret_cast<const char*>(data), size, file, error)) return 0;
    if (file.tweakCount < 0 || file.tweakCount > dte::MaterialFile::maxTweaks) std::abort();
    for (const dte::Channel& c : file.channels)
        for (float v : c.value)
            if (!std::isfinite(v)) std::abort();
    return 0;
}
