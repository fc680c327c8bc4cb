// Small files that claim large sizes: what a block's bytes cannot hold is refused before room is
// made for it, and what they do hold is read in pieces, so no single allocation grows with the
// sizes a file gives. The files are made here, a few kilobytes each. Beyond its cache, an open
// file holds what it states.
#include "PtexTestFiles.h"
#include "framework/plugin/Allocation.h"
#include "platform/os/HeapStats.h"
#include "platform/os/Sanitizers.h"
#include "platform/ptex/PtexFile.h"
#include "platform/ptex/Ptexture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace quilptex;
using ptextest::put32;
using ptextest::zip;

namespace {

// The largest single allocation made while a Watch lives.
std::atomic<size_t> largest{0};
std::atomic<bool> watching{false};

void* watchedAllocate(size_t size)
{
    if (watching.load(std::memory_order_relaxed) && size > largest.load(std::memory_order_relaxed))
        largest.store(size, std::memory_order_relaxed);
    return std::malloc(size);
}

struct Watch {
    Watch()
    {
        largest = 0;
        previous = QUtils::setRawAllocationHook(watchedAllocate);
        watching = true;
    }
    ~Watch()
    {
        watching = false;
        QUtils::setRawAllocationHook(previous);
    }
    QUtils::RawAllocationHook previous;
};

// Far below the sizes the files below claim, far above the pieces the reader works in.
constexpr size_t kLargestAllowed = 1 << 20;

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// A quad file of one face of the resolution (level 0 only) whose data is the given block with
// its encoding; faceInfo replaces the face info block and faces the face count when given.
struct OneFaceFile {
    int dataType = 0, channels = 1, ulog2 = 0, vlog2 = 0;
    uint32_t encoding = 1;
    std::vector<uint8_t> faceData;
    std::vector<uint8_t> faceInfo;  // zipped; one record of the face when empty
    uint32_t faces = 1;

    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> record = {uint8_t(ulog2), uint8_t(vlog2), 0, 0};
        for (int e = 0; e < 4; ++e)
            put32(record, uint32_t(-1));
        const int pixelSize = channels * (dataType == 0 ? 1 : dataType == 3 ? 4 : 2);
        std::vector<uint8_t> header;
        put32(header, uint32_t(faceData.size()) | (encoding << 30));
        ptextest::LevelZeroBlocks blocks;
        blocks.dataType = uint32_t(dataType);
        blocks.channels = uint16_t(channels);
        blocks.faces = faces;
        blocks.info = faceInfo.empty() ? zip(record) : faceInfo;
        blocks.constant = zip(std::vector<uint8_t>(size_t(faces) * size_t(pixelSize), 0));
        blocks.headers = zip(header);
        blocks.faceData = faceData;
        return ptextest::levelZeroFile(blocks);
    }
};

// The planar value of channel c at texel (x, y): a pattern that differs along both directions.
uint8_t pattern(int c, int x, int y) { return uint8_t(x * 3 + y * 5 + c * 64); }

// The planar bytes of a w x h region of uint8 texels at (x0, y0), differenced when asked.
std::vector<uint8_t> planar(int channels, int x0, int y0, int w, int h, bool differenced)
{
    std::vector<uint8_t> raw(size_t(w) * size_t(h) * size_t(channels));
    uint8_t prev = 0, *out = raw.data();
    for (int c = 0; c < channels; ++c)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t value = pattern(c, x0 + x, y0 + y);
                *out++ = differenced ? uint8_t(value - prev) : value;
                prev = value;
            }
    return raw;
}

// The texel at (x, y) of a face of 2^resLog2 square through the point filter, against pattern.
void expectTexel(PtexTexture* tex, int resLog2, int x, int y)
{
    PtexFilter::Options opts;
    PtexFilter* point = PtexFilter::getFilter(tex, opts);
    const float res = float(1 << resLog2);
    float got[4] = {-1, -1, -1, -1};
    ASSERT_TRUE(point->eval(got, 0, tex->numChannels(), 0, (float(x) + 0.5f) / res, (float(y) + 0.5f) / res,
                            0, 0, 0, 0));
    for (int c = 0; c < tex->numChannels(); ++c)
        EXPECT_FLOAT_EQ(got[c], float(pattern(c, x, y)) / 255.0f) << "texel " << x << " " << y << " channel " << c;
    point->release();
}

}  // namespace

// A 1024x1024 face (3 MiB of RGB, 1 MiB of one channel) from a few kilobytes of zlib: its texels
// read back as written, every stored encoding, none of it in one allocation.
TEST(PtexMemory, ALargeFaceIsInflatedInPieces)
{
    const int resLog2 = 10, res = 1 << resLog2;
    struct Case {
        const char* what;
        int channels;
        uint32_t encoding;
    } cases[] = {{"zipped RGB", 3, 1}, {"differenced one channel", 1, 2}};
    for (const Case& c : cases) {
        OneFaceFile file;
        file.channels = c.channels;
        file.ulog2 = file.vlog2 = resLog2;
        file.encoding = c.encoding;
        file.faceData = zip(planar(c.channels, 0, 0, res, res, c.encoding == 2));
        const std::vector<uint8_t> bytes = file.bytes();
        ASSERT_LT(bytes.size(), 200000u) << c.what;
        Watch watch;
        std::string error;
        PtexTexture* tex = PtexTexture::openMemory(bytes, error);
        ASSERT_NE(tex, nullptr) << error;
        for (const auto& xy : {std::pair<int, int>{5, 3}, {1023, 600}, {900, 1023}})
            expectTexel(tex, resLog2, xy.first, xy.second);
        tex->release();
        EXPECT_LE(largest.load(), kLargestAllowed) << c.what;
    }
}

// The same face stored in 16 tiles of 256x256: the face is not assembled in one allocation.
TEST(PtexMemory, ALargeTiledFaceIsHeldInPieces)
{
    const int resLog2 = 10, tileLog2 = 8, tiles = 1 << (resLog2 - tileLog2), tileRes = 1 << tileLog2;
    std::vector<uint8_t> tileHeaders, tileData;
    for (int ty = 0; ty < tiles; ++ty)
        for (int tx = 0; tx < tiles; ++tx) {
            const std::vector<uint8_t> tile = zip(planar(3, tx * tileRes, ty * tileRes, tileRes, tileRes, false));
            put32(tileHeaders, uint32_t(tile.size()) | (1u << 30));
            append(tileData, tile);
        }
    OneFaceFile file;
    file.channels = 3;
    file.ulog2 = file.vlog2 = resLog2;
    file.encoding = 3;
    const std::vector<uint8_t> headersZ = zip(tileHeaders);
    file.faceData = {uint8_t(tileLog2), uint8_t(tileLog2)};
    put32(file.faceData, uint32_t(headersZ.size()));
    append(file.faceData, headersZ);
    append(file.faceData, tileData);
    Watch watch;
    std::string error;
    PtexTexture* tex = PtexTexture::openMemory(file.bytes(), error);
    ASSERT_NE(tex, nullptr) << error;
    for (const auto& xy : {std::pair<int, int>{5, 3}, {1023, 600}, {900, 1023}})
        expectTexel(tex, resLog2, xy.first, xy.second);
    tex->release();
    EXPECT_LE(largest.load(), kLargestAllowed);
}

// A face count of a million (20 MB of records) whose face info block, though large enough to
// be believed, holds only a thousand: the file is refused, and the records it claims are never
// given room at once.
TEST(PtexMemory, FaceRecordsTheBlockDoesNotHoldAreRefused)
{
    std::vector<uint8_t> records;
    for (int f = 0; f < 1000; ++f) {
        records.insert(records.end(), {0, 0, 0, 0});
        for (int e = 0; e < 4; ++e)
            put32(records, uint32_t(f * 4 + e) * 2654435761u % 1000000u);
    }
    OneFaceFile file;
    file.faces = 1000000;
    file.faceInfo = zip(records);
    ASSERT_LT(file.faceInfo.size(), size_t(file.faces) * 20 / 1000);
    file.faceInfo.resize(size_t(file.faces) * 20 / 1000, 0);  // padding after the stream
    file.faceData = zip(planar(1, 0, 0, 1, 1, false));
    Watch watch;
    std::string error;
    EXPECT_EQ(PtexTexture::openMemory(file.bytes(), error), nullptr);
    EXPECT_EQ(error, "bad face info block");
    EXPECT_LE(largest.load(), kLargestAllowed);
}

namespace {

// Bytes of the process's heap in use, the allocator's headers and rounding included.
size_t heapInUse()
{
    const QUtils::os::HeapStats heap = QUtils::os::getHeapStats();
    return heap.bytesInHeap - heap.freeBytes;
}

}  // namespace

// What an open file holds beyond what its cache counts stays within what the file states: its
// tables per face, and a bounded amount per cache entry. Files of many small faces, where that
// matters most: 128 x 128 faces of 2 x 2 RGB texels, and 100 x 100 of 4 x 4 (a face count whose
// tables do not fill the room they grew to while read), every face read twice.
TEST(PtexMemory, AFileHoldsBeyondItsCacheWhatItStates)
{
#if defined(QUIL_SANITIZED)
    GTEST_SKIP() << "the statement is for the C library's allocator, which the sanitizer replaces";
#endif
    // The texture, file and filter objects and the file's few fixed lists (1,440 bytes measured).
    const size_t fixedBytes = 4096;
    for (const auto& [side, resLog2] : {std::pair<int, int>{128, 1}, {100, 2}}) {
        SCOPED_TRACE(std::to_string(side) + " x " + std::to_string(side) + " faces");
        std::vector<uint8_t> bytes = ptextest::gridFile(side, resLog2);
        const size_t faces = size_t(side) * size_t(side), tables = faces * PtexFile::tableBytesPerFace(3);
        const size_t before = heapInUse();  // the file's bytes, moved into the texture, included
        std::string error;
        PtexTexture* tex = PtexTexture::openMemory(std::move(bytes), error);
        ASSERT_NE(tex, nullptr) << error;
        EXPECT_LE(heapInUse() - before, tables + fixedBytes);
        PtexFilter::Options opts;
        PtexFilter* filter = PtexFilter::getFilter(tex, opts);
        for (int pass = 0; pass < 2; ++pass)
            for (int face = 0; face < side * side; ++face) {
                float rgb[3];
                ASSERT_TRUE(filter->eval(rgb, 0, 3, face, 0.3f, 0.6f, 0, 0, 0, 0));
            }
        const size_t beyond = heapInUse() - before - tex->file().cachedBytes();
        EXPECT_LE(beyond, tables + tex->file().cacheEntries() * PtexFile::uncountedEntryBytes(1, false) + fixedBytes);
        filter->release();
        tex->release();
    }
}
