/*
 * Finds and reads the shared texture files, and builds small texture files in memory for tests
 * that need known contents. gridFile makes the faces' records and texels, compresses each block
 * with zip and passes them to levelZeroFile, which lays out header, blocks and level data in file
 * order with put32 for the integers. The resulting bytes can go to writeTemp, which puts them in a
 * folder kept for the life of the process.
 */
#include "PtexTestFiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <iterator>
#include <unistd.h>
#include <utility>
#include <zlib.h>

namespace ptextest {

std::string sharedPtexPath(const std::string& name)
{
    return std::string(QUIL_SHARED_DATA_DIR) + "/ptex/" + name;
}

bool haveSharedPtexFiles()
{
    return std::filesystem::is_directory(sharedPtexPath(""));
}

std::vector<uint8_t> readBytes(const std::string& path)
{
    // A file that cannot be opened reads as an empty vector, with no error raised.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

namespace {

// The process's folder of written files, removed with everything in it when the process ends.
struct TempFolder {
    // The process id keeps test processes that run side by side out of each other's folder.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quil-ptex-" + std::to_string(getpid()));
    ~TempFolder()
    {
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

std::string writeTemp(const std::string& name, const std::vector<uint8_t>& bytes)
{
    // Made on the first call and destroyed at normal process exit, so returned paths stay usable
    // across tests. Writing the same name again replaces the earlier file.
    static TempFolder folder;
    const std::filesystem::path& dir = folder.path;
    std::filesystem::create_directories(dir);
    std::string path = (dir / name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

void put32(std::vector<uint8_t>& b, uint32_t v)
{
    // Lowest byte first: 0x01020304 is appended as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

std::vector<uint8_t> zip(const std::vector<uint8_t>& raw)
{
    // compressBound gives the worst-case length. size goes in as that capacity and comes back as
    // the length used, to which the buffer is then cut.
    std::vector<uint8_t> out(compressBound(uLong(raw.size())));
    uLongf size = uLongf(out.size());
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), uLong(raw.size()), Z_BEST_SPEED), Z_OK);
    out.resize(size);
    return out;
}

std::vector<uint8_t> gridFile(int side, int resLog2)
{
    // Texels per face are 4^resLog2: resLog2 3 gives 64, an 8 x 8 face.
    const int n = side * side, texels = 1 << (2 * resLog2);
    std::vector<uint8_t> info, constant, faceData, headers;
    for (int f = 0; f < n; ++f) {
        const int x = f % side, y = f / side;
        // Neighbours in the order y-1, x+1, y+1, x-1, with -1 at the grid's border. On a 3 x 3
        // grid face 4 gets 1, 5, 7, 3 and face 0 gets -1, 1, 3, -1.
        const int32_t adj[4] = {y > 0 ? f - side : -1, x < side - 1 ? f + 1 : -1,
                                y < side - 1 ? f + side : -1, x > 0 ? f - 1 : -1};
        info.push_back(uint8_t(resLog2));
        info.push_back(uint8_t(resLog2));
        // Two bits per edge, edge 0 lowest: 2 + 12 + 0 + 64 = 78. Edge e meets edge (e + 2) % 4 of
        // its neighbour.
        info.push_back(uint8_t(2 | (3 << 2) | (0 << 4) | (1 << 6)));  // edges meet 2, 3, 0, 1
        info.push_back(0);
        for (int32_t a : adj)
            put32(info, uint32_t(a));
        // Stored planar: channel by channel.
        std::vector<uint8_t> planar(size_t(texels) * 3);
        for (int c = 0; c < 3; ++c)
            for (int t = 0; t < texels; ++t)
                planar[size_t(c) * size_t(texels) + size_t(t)] = gridTexel(f, size_t(t) * 3 + size_t(c));
        const std::vector<uint8_t> packed = zip(planar);
        // The packed size takes the low 30 bits, and the two bits above them hold 1.
        put32(headers, uint32_t(packed.size()) | (1u << 30));
        faceData.insert(faceData.end(), packed.begin(), packed.end());
        // Constants differ from the texels, so the two can be told apart: face 2 has constants 2,
        // 3, 4, while its first texel starts with 14.
        for (int c = 0; c < 3; ++c)
            constant.push_back(uint8_t(f + c));
    }
    LevelZeroBlocks blocks;
    blocks.faces = blocks.levelFaces = uint32_t(n);
    blocks.extSize = 40;
    blocks.channels = 3;
    blocks.info = zip(info);
    blocks.constant = zip(constant);
    blocks.headers = zip(headers);
    blocks.faceData = std::move(faceData);
    return levelZeroFile(blocks);
}

std::vector<uint8_t> levelZeroFile(const LevelZeroBlocks& b)
{
    // The level's size covers the zipped face headers and the face data, not the 16-byte level
    // record written further down.
    const uint64_t levelSize = b.headers.size() + b.faceData.size();
    std::vector<uint8_t> file = {'P', 't', 'e', 'x'};
    put32(file, 1);  // version
    put32(file, 1);  // quad mesh
    put32(file, b.dataType);
    put32(file, uint32_t(-1));
    file.insert(file.end(), {uint8_t(b.channels), uint8_t(b.channels >> 8), 1, 0});  // channels, levels
    put32(file, b.faces);
    put32(file, b.extSize);
    put32(file, uint32_t(b.info.size()));
    put32(file, uint32_t(b.constant.size()));
    // Size of the level record: 8 bytes of level size, 4 of headers size and 4 of face count, as
    // written after the constant data.
    put32(file, 16);
    put32(file, 4);
    put32(file, uint32_t(levelSize));
    put32(file, uint32_t(levelSize >> 32));
    put32(file, 0);
    put32(file, 0);
    file.resize(file.size() + b.extSize, 0);  // extended header
    file.insert(file.end(), b.info.begin(), b.info.end());
    file.insert(file.end(), b.constant.begin(), b.constant.end());
    put32(file, uint32_t(levelSize));
    put32(file, uint32_t(levelSize >> 32));
    put32(file, uint32_t(b.headers.size()));
    put32(file, b.levelFaces);
    file.insert(file.end(), b.headers.begin(), b.headers.end());
    file.insert(file.end(), b.faceData.begin(), b.faceData.end());
    return file;
}

}  // namespace ptextest
