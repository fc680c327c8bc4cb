// Test support shared by the one-texture libraries' tests: the library checks every library
// must pass when loaded alone, the listing tool's output for a product plug-in, and the
// listing lines of the rows every texture begins with.
#pragma once

#include <cstdint>
#include <set>
#include <string>

struct OneTextureLibraryFacts {
    const char* name;         // library and plug-in name, "TexRamp"
    const char* description;  // "Ramp Texture plugin for Quil"
    uint64_t pluginID;
};

// Loads build/plugins/quil_<name>.so on its own (no other plug-in library loaded) and checks its
// name, description, single descriptor, plug-in ID and name, supported interfaces (0x7776FFFF
// and the colour texture 0x77780002 only) and that it exports getLibDesc and nothing else.
void expectOneTextureLibrary(const OneTextureLibraryFacts& facts);

// Defined dynamic symbols of a library other than version nodes.
std::set<std::string> exportedSymbols(const std::string& path);

// Standard output of descdump run over the product plug-in folder for one plug-in.
std::string descdumpListing(const char* pluginName);

// Listing lines: the thirteen common rows; the mapped rows with the optional ones chosen by
// registration flags (1 "tile", 2 "use_3d_mapping", 8 "wrap").
std::string commonRowsListing();
std::string mappedRowsListing(int registrationFlags);
// The listing lines of the rows every UVW generator begins with.
std::string uvwGenRowsListing();
