// The stand-in engine's material file (".dsts"), a small text format, one statement a line:
//     # comment
//     type 4                                  the kind of the file (4: a material)
//     channel <n> <v> [linear <kx> <ky> <kz>]       a one-value channel
//     channel <n> <r> <g> <b> [linear <kx> <ky> <kz>] a three-value channel
//     tweak <name> <kind>                     a tweak the material offers (dteTweak_Type's kind)
// A linear channel adds kx * x + ky * y + kz * z of the evaluation point to every value.
// Numbers are read in the calling thread's numeric locale, as the real engine does.
//
// The file is outside input: lines, channel numbers, names and the tweak count are bounded, and
// anything else makes the whole file fail to load.
#pragma once

#include <string>

namespace dte {

struct Channel {
    bool defined = false;
    int count = 0;  // 1 or 3 values
    float value[3] = {0.0f, 0.0f, 0.0f};
    float gradient[3] = {0.0f, 0.0f, 0.0f};
};

struct Tweak {
    std::string name;
    int kind = 0;
};

struct MaterialFile {
    static constexpr int maxChannels = 64;
    static constexpr int maxTweaks = 64;
    static constexpr size_t maxLine = 1024;
    static constexpr size_t maxName = 255;

    int type = 0;
    Channel channels[maxChannels];
    Tweak tweaks[maxTweaks];
    int tweakCount = 0;
};

// Parses text into file; false (and the reason in error) for a malformed file.
bool parseMaterialText(const char* text, size_t size, MaterialFile& file, std::string& error);
// Reads and parses the file at path; false when it cannot be read or is malformed.
bool loadMaterialFile(const char* path, MaterialFile& file, std::string& error);

}  // namespace dte
