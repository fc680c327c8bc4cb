// Paths of the shared per-face texture files and small helpers for the reader tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ptextest {

std::string sharedPtexPath(const std::string& name);
// Whether the shared Ptex files are there: a clone without the shared data folder beside it
// has none, and the tests that read them skip.
bool haveSharedPtexFiles();
std::vector<uint8_t> readBytes(const std::string& path);
// Writes bytes to a fresh file under the test's temporary folder and returns its path.
std::string writeTemp(const std::string& name, const std::vector<uint8_t>& bytes);

// Appends v in little-endian order, as the file format stores it.
void put32(std::vector<uint8_t>& b, uint32_t v);
// zlib's stream of raw bytes, as the file's blocks hold them.
std::vector<uint8_t> zip(const std::vector<uint8_t>& raw);

// The blocks of a quad-mesh file that holds level 0 only.
struct LevelZeroBlocks {
    uint32_t dataType = 0, faces = 1, levelFaces = 1, extSize = 0;
    uint16_t channels = 1;
    std::vector<uint8_t> info, constant, headers;  // zipped, as the file holds them
    std::vector<uint8_t> faceData;                 // every face's block in turn
};
// The file the blocks make, with an extended header of extSize zero bytes.
std::vector<uint8_t> levelZeroFile(const LevelZeroBlocks& blocks);

// A quad-mesh file of side x side faces on a square grid, each 2^resLog2 square texels of uint8
// RGB, level 0 only. Texel i (channel-interleaved) of face f holds gridTexel(f, i).
std::vector<uint8_t> gridFile(int side, int resLog2);
inline uint8_t gridTexel(int face, size_t i) { return uint8_t(face * 7 + int(i) * 13); }

}  // namespace ptextest

// Skips the calling test, with the reason, where the shared Ptex files are missing.
#define PTEX_SKIP_WITHOUT_SHARED_FILES()                                                        \
    if (!ptextest::haveSharedPtexFiles())                                                       \
    GTEST_SKIP() << "no shared Ptex files in " << ptextest::sharedPtexPath("")
