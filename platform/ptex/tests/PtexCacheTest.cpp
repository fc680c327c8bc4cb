// Face data read on demand: a file whose faces decode to several times the cache's size is read
// from disk face by face, the cache stays within its size (and the dropped faces it frees
// together), and faces dropped from it read back with the same texels.
#include "PtexTestFiles.h"
#include "platform/ptex/PtexFile.h"
#include "platform/ptex/Ptexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace quilptex;

namespace {

// Writes a file of side x side grid faces to a temporary path and opens it; null, with a failure
// that says why, when it does not open.
PtexTexture* openGridFile(const char* name, int side, int resLog2, std::string& path)
{
    path = ptextest::writeTemp(name, ptextest::gridFile(side, resLog2));
    std::string error;
    PtexTexture* tex = PtexTexture::open(path.c_str(), error);
    EXPECT_NE(tex, nullptr) << error;
    return tex;
}

// Whether the point filter gives texel (ui, vi) of a grid face as written.
bool readsGridTexel(PtexFilter* filter, int face, int resLog2, int ui, int vi)
{
    const int res = 1 << resLog2;
    float rgb[3];
    if (!filter->eval(rgb, 0, 3, face, (ui + 0.5f) / res, (vi + 0.5f) / res, 0, 0, 0, 0))
        return false;
    const size_t texel = size_t(vi) * res + size_t(ui);
    for (int c = 0; c < 3; ++c)
        if (std::fabs(rgb[c] - ptextest::gridTexel(face, texel * 3 + size_t(c)) / 255.0f) > 1e-6f)
            return false;
    return true;
}

}  // namespace

TEST(PtexCache, FacesBeyondTheCacheAreReadAgainFromTheFile)
{
    const int side = 8, resLog2 = 7, res = 1 << resLog2;  // 64 faces of 48 KiB decoded
    std::string path;
    PtexTexture* tex = openGridFile("grid-large.ptx", side, resLog2, path);
    ASSERT_NE(tex, nullptr);
    PtexFilter::Options opts;
    PtexFilter* filter = PtexFilter::getFilter(tex, opts);
    const int ui = 37, vi = 101;  // a texel away from the corners
    const float u = (ui + 0.5f) / res, v = (vi + 0.5f) / res;
    for (int pass = 0; pass < 2; ++pass)
        for (int face = 0; face < side * side; ++face) {
            float rgb[3];
            ASSERT_TRUE(filter->eval(rgb, 0, 3, face, u, v, 0, 0, 0, 0));
            const size_t texel = size_t(vi) * res + ui;
            for (int c = 0; c < 3; ++c)
                EXPECT_FLOAT_EQ(rgb[c], ptextest::gridTexel(face, texel * 3 + size_t(c)) / 255.0f)
                    << "face " << face << " pass " << pass;
            EXPECT_LT(tex->file().cachedBytes(), PtexFile::kCacheBytes + PtexFile::kDropBatchBytes);
        }
    filter->release();
    tex->release();
}

// Threads with a filter each read faces in different orders from a file several times the
// cache's size: faces found in the cache without its lock, read in, and dropped for others all
// at once, every texel as written.
TEST(PtexCache, ThreadsReadFacesWhileTheCacheDropsThem)
{
    const int side = 8, resLog2 = 7, res = 1 << resLog2;
    std::string path;
    PtexTexture* tex = openGridFile("grid-threads.ptx", side, resLog2, path);
    ASSERT_NE(tex, nullptr);
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            PtexFilter::Options opts;
            opts.filter = t % 2 ? PtexFilter::f_point : PtexFilter::f_bilinear;
            PtexFilter* filter = PtexFilter::getFilter(tex, opts);
            for (int step = 0; step < 600; ++step) {
                const int face = (step * (2 * t + 1) + t * 5) % (side * side);
                const int ui = (step * 7 + t) % res, vi = (step * 11) % res;
                float rgb[3];
                // At a texel's centre the bilinear filter gives the texel itself.
                const bool ok = filter->eval(rgb, 0, 3, face, (ui + 0.5f) / res, (vi + 0.5f) / res,
                                             1.0f / res, 0, 0, 1.0f / res);
                const size_t texel = size_t(vi) * res + ui;
                for (int c = 0; c < 3; ++c)
                    if (!ok || std::fabs(rgb[c] - ptextest::gridTexel(face, texel * 3 + size_t(c)) / 255.0f) > 1e-6f)
                        ++wrong[size_t(t)];
            }
            filter->release();
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
    // The cache keeps what running look-ups read past its size until they end; once they are
    // done, the next faces read bring it back within its size and the batch of dropped faces it
    // frees together.
    PtexFilter::Options opts;
    opts.filter = PtexFilter::f_point;
    PtexFilter* reader = PtexFilter::getFilter(tex, opts);
    for (int face = 0; face < side * side; ++face) {
        float rgb[3];
        reader->eval(rgb, 0, 3, face, 0.5f, 0.5f, 0, 0, 0, 0);
    }
    reader->release();
    EXPECT_LT(tex->file().cachedBytes(), PtexFile::kCacheBytes + PtexFile::kDropBatchBytes);
    tex->release();
}

// A filter reads random texels of random faces of a file of 1,024 faces of 32x32 RGB (3 KiB
// each, about three times the cache's size), so that most look-ups miss and drop a face: the
// texels are as written, and the dropped faces are freed in batches, each past one heavy barrier
// for at least kDropBatchBytes of them, not one barrier per miss.
TEST(PtexCache, MissesFreeDroppedFacesInBatches)
{
    const int side = 32, resLog2 = 5, res = 1 << resLog2;
    std::string error;
    PtexTexture* tex = PtexTexture::openMemory(ptextest::gridFile(side, resLog2), error);
    ASSERT_NE(tex, nullptr) << error;
    PtexFilter::Options opts;
    PtexFilter* filter = PtexFilter::getFilter(tex, opts);
    uint32_t x = 12345;
    for (int i = 0; i < 2000; ++i) {
        x = x * 1664525u + 1013904223u;
        const int face = int(x >> 22), ui = int(x >> 8 & 31), vi = int(x >> 13 & 31);
        float rgb[3];
        ASSERT_TRUE(filter->eval(rgb, 0, 3, face, (ui + 0.5f) / res, (vi + 0.5f) / res, 0, 0, 0, 0));
        const size_t texel = size_t(vi) * res + size_t(ui);
        for (int c = 0; c < 3; ++c)
            ASSERT_FLOAT_EQ(rgb[c], ptextest::gridTexel(face, texel * 3 + size_t(c)) / 255.0f) << "look-up " << i;
    }
    FaceData face;
    face.allocate(Res(resLog2, resLog2), 3);
    const size_t madeBytes = size_t(tex->file().facesMade()) * PtexFile::entryBytes(face);
    ASSERT_GT(madeBytes, 2 * PtexFile::kCacheBytes);  // most look-ups missed
    EXPECT_GE(tex->file().heavyBarriers(), 1u);
    EXPECT_LE(tex->file().heavyBarriers() * PtexFile::kDropBatchBytes, madeBytes - PtexFile::kCacheBytes);
    filter->release();
    tex->release();
}

// Filters read 16 faces of 1024x1024 RGB (3 MiB each) in turn, each look-up one face: the
// filters hold no face between look-ups, so the cache never holds more than its size plus the
// one face a look-up reads, with one filter or four, and faces dropped and read again give their
// texels as written.
TEST(PtexCache, FiltersHoldNoMoreThanTheCacheSizeOfLargeFaces)
{
    const int side = 4, faces = side * side, resLog2 = 10, res = 1 << resLog2;
    std::string error;
    PtexTexture* tex = PtexTexture::openMemory(ptextest::gridFile(side, resLog2), error);
    ASSERT_NE(tex, nullptr) << error;
    // One face's texels, and a little for its table of bands and its place in the cache.
    const size_t faceBytes = size_t(3) * res * res;
    const size_t bound = PtexFile::kCacheBytes + faceBytes + 4096;
    const int types[] = {PtexFilter::f_bilinear, PtexFilter::f_point, PtexFilter::f_box, PtexFilter::f_bilinear};
    for (int count : {1, 4}) {
        std::vector<PtexFilter*> filters;
        for (int i = 0; i < count; ++i) {
            PtexFilter::Options opts;
            opts.filter = types[i];
            filters.push_back(PtexFilter::getFilter(tex, opts));
        }
        const int ui = 301, vi = 517;
        const size_t texel = size_t(vi) * res + ui;
        for (int pass = 0; pass < 2; ++pass)
            for (int step = 0; step < faces; ++step)
                for (int i = 0; i < count; ++i) {
                    // At a texel's centre with a one-texel footprint each filter gives the texel.
                    const int face = (step + 5 * i) % faces;
                    float rgb[3];
                    ASSERT_TRUE(filters[size_t(i)]->eval(rgb, 0, 3, face, (ui + 0.5f) / res, (vi + 0.5f) / res,
                                                         1.0f / res, 0, 0, 1.0f / res));
                    for (int c = 0; c < 3; ++c)
                        EXPECT_FLOAT_EQ(rgb[c], ptextest::gridTexel(face, texel * 3 + size_t(c)) / 255.0f)
                            << count << " filters, face " << face;
                    ASSERT_LE(tex->file().cachedBytes(), bound) << count << " filters, face " << face;
                }
        for (PtexFilter* filter : filters)
            filter->release();
    }
    tex->release();
}

// Nine filters made one after another, each reading six faces of 256x256 RGB (192 KiB) and then
// left idle: the idle filters hold none of the faces they read, so the cache never holds more
// than its size plus the one face a look-up reads.
TEST(PtexCache, IdleFiltersHoldNoMoreThanTheCacheSizeTogether)
{
    const int side = 8, resLog2 = 8, res = 1 << resLog2;  // every filter reads faces of its own
    std::string error;
    PtexTexture* tex = PtexTexture::openMemory(ptextest::gridFile(side, resLog2), error);
    ASSERT_NE(tex, nullptr) << error;
    const size_t faceBytes = size_t(3) * res * res;
    const size_t bound = PtexFile::kCacheBytes + faceBytes + 4096;
    const int ui = 101, vi = 57;
    const size_t texel = size_t(vi) * res + ui;
    std::vector<PtexFilter*> filters;
    for (int i = 0; i < 9; ++i) {
        PtexFilter::Options opts;
        opts.filter = i % 2 ? PtexFilter::f_point : PtexFilter::f_bilinear;
        filters.push_back(PtexFilter::getFilter(tex, opts));
        for (int read = 0; read < 6; ++read) {
            const int face = 6 * i + read;
            float rgb[3];
            ASSERT_TRUE(filters.back()->eval(rgb, 0, 3, face, (ui + 0.5f) / res, (vi + 0.5f) / res,
                                             1.0f / res, 0, 0, 1.0f / res));
            for (int c = 0; c < 3; ++c)
                EXPECT_FLOAT_EQ(rgb[c], ptextest::gridTexel(face, texel * 3 + size_t(c)) / 255.0f)
                    << "filter " << i << ", face " << face;
            ASSERT_LE(tex->file().cachedBytes(), bound) << "filter " << i << ", face " << face;
        }
    }
    for (PtexFilter* filter : filters)
        filter->release();
    tex->release();
}

// The faces that idle filters read give way in the cache to the faces that running look-ups read.
// Five filters each read a face of 256x256 RGB (192 KiB; five fill the cache nearly) and stay
// idle, then a sixth reads two other faces in turn; once it read each, the file is cut short,
// and its look-ups still give the two faces' texels from the cache.
TEST(PtexCache, FacesOfIdleFiltersGiveWayToTheFacesInUse)
{
    const int side = 4, resLog2 = 8, res = 1 << resLog2;
    std::string path;
    PtexTexture* tex = openGridFile("grid-idle.ptx", side, resLog2, path);
    ASSERT_NE(tex, nullptr);
    const int ui = 101, vi = 57;
    auto read = [&](PtexFilter* filter, int face) { return readsGridTexel(filter, face, resLog2, ui, vi); };
    PtexFilter::Options opts;
    opts.filter = PtexFilter::f_point;
    std::vector<PtexFilter*> idle;
    for (int face = 0; face < 5; ++face) {
        idle.push_back(PtexFilter::getFilter(tex, opts));
        ASSERT_TRUE(read(idle.back(), face));
    }
    PtexFilter* running = PtexFilter::getFilter(tex, opts);
    ASSERT_TRUE(read(running, 5));
    ASSERT_TRUE(read(running, 6));
    ASSERT_EQ(::truncate(path.c_str(), 64), 0);
    for (int pass = 0; pass < 3; ++pass)
        for (int face : {5, 6})
            EXPECT_TRUE(read(running, face)) << "face " << face << ", pass " << pass;
    EXPECT_LE(tex->file().cachedBytes(), PtexFile::kCacheBytes + size_t(3) * res * res + 4096);
    running->release();
    for (PtexFilter* filter : idle)
        filter->release();
    tex->release();
}

// A miss drops none of the faces the filters keep while those fit in the cache together: one
// filter reads 16 faces of 32x32 RGB (3 KiB each) and stays idle, another reads 2,000 random
// others of 1,024 (about three times the cache's size), each miss dropping a face; then the file
// is cut short, and the first filter's look-ups still give its faces' texels from the cache.
TEST(PtexCache, MissesKeepTheFacesFiltersKeepWhileTheyFit)
{
    const int side = 32, resLog2 = 5, res = 1 << resLog2;
    std::string path;
    PtexTexture* tex = openGridFile("grid-kept.ptx", side, resLog2, path);
    ASSERT_NE(tex, nullptr);
    PtexFilter::Options opts;
    opts.filter = PtexFilter::f_point;
    PtexFilter* keeper = PtexFilter::getFilter(tex, opts);
    for (int face = 0; face < LastFace::kKept; ++face)
        ASSERT_TRUE(readsGridTexel(keeper, face, resLog2, 3, 5));
    PtexFilter* other = PtexFilter::getFilter(tex, opts);
    const uint32_t madeBefore = tex->file().facesMade();
    uint32_t x = 2024;
    for (int i = 0; i < 2000; ++i) {
        x = x * 1664525u + 1013904223u;
        const int face = LastFace::kKept + int((x >> 8) % uint32_t(side * side - LastFace::kKept));
        ASSERT_TRUE(readsGridTexel(other, face, resLog2, int(x >> 20 & 31), int(x >> 25 & 31))) << "look-up " << i;
    }
    ASSERT_GT(size_t(tex->file().facesMade() - madeBefore) * 3 * res * res, 2 * PtexFile::kCacheBytes);
    ASSERT_EQ(::truncate(path.c_str(), 64), 0);
    for (int face = 0; face < LastFace::kKept; ++face)
        EXPECT_TRUE(readsGridTexel(keeper, face, resLog2, 30, 17)) << "face " << face;
    other->release();
    keeper->release();
    tex->release();
}

// A filter shares its texture's file: released before the texture or after it, and evaluating
// after the texture's release, it reads what it read before and frees nothing twice.
TEST(PtexCache, FiltersAndTheirTextureAreReleasedInEitherOrder)
{
    PTEX_SKIP_WITHOUT_SHARED_FILES();
    const struct {
        const char* file;
        int filter;
    } cases[] = {{"grid-quads-rgb-uint8.ptx", PtexFilter::f_point},
                 {"grid-quads-rgb-uint8.ptx", PtexFilter::f_bicubic},
                 {"square-triangles-1ch-float.ptx", PtexFilter::f_point},
                 {"square-triangles-1ch-float.ptx", PtexFilter::f_gaussian}};
    for (const auto& c : cases)
        for (bool textureFirst : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + ", filter " + std::to_string(c.filter) +
                         (textureFirst ? ", texture released first" : ", filter released first"));
            std::string error;
            PtexTexture* tex = PtexTexture::open(ptextest::sharedPtexPath(c.file).c_str(), error);
            ASSERT_NE(tex, nullptr) << error;
            PtexFilter::Options opts;
            opts.filter = c.filter;
            PtexFilter* filter = PtexFilter::getFilter(tex, opts);
            ASSERT_NE(filter, nullptr);
            const int channels = tex->numChannels();
            float before[4] = {}, after[4] = {};
            ASSERT_TRUE(filter->eval(before, 0, channels, 1, 0.3f, 0.6f, 0.2f, 0, 0, 0.2f));
            if (textureFirst) {
                tex->release();
                ASSERT_TRUE(filter->eval(after, 0, channels, 1, 0.3f, 0.6f, 0.2f, 0, 0, 0.2f));
                for (int i = 0; i < channels; ++i)
                    EXPECT_EQ(after[i], before[i]);
                filter->release();
            } else {
                filter->release();
                tex->release();
            }
        }
}

// A filter's look-up writes its own state at every face it reads; threads with a filter each
// must not write to one cache line. Filters of every type, made one after another with small
// blocks between them (as a texture making a filter per render thread would), each start on a
// line of their own: none shares a line with another filter or with the blocks around it.
TEST(PtexCache, EveryFilterStartsOnACacheLineOfItsOwn)
{
    struct Source {
        const char* name;
        PtexTexture* tex;
    };
    std::string error;
    std::vector<Source> sources = {{"quads", PtexTexture::openMemory(ptextest::gridFile(2, 2), error)}};
    ASSERT_NE(sources[0].tex, nullptr) << error;
    if (ptextest::haveSharedPtexFiles()) {
        PtexTexture* tri = PtexTexture::open(ptextest::sharedPtexPath("square-triangles-1ch-float.ptx").c_str(), error);
        ASSERT_NE(tri, nullptr) << error;
        sources.push_back({"triangles", tri});
    }
    for (const Source& source : sources)
        for (int type = PtexFilter::f_point; type <= PtexFilter::f_mitchell; ++type) {
            std::vector<PtexFilter*> filters;
            std::vector<std::unique_ptr<char[]>> between;
            for (int i = 0; i < 8; ++i) {
                PtexFilter::Options opts;
                opts.filter = type;
                filters.push_back(PtexFilter::getFilter(source.tex, opts));
                ASSERT_NE(filters.back(), nullptr);
                between.emplace_back(new char[8 + 24 * i]);
                float value[3];
                filters.back()->eval(value, 0, 1, i % 4, 0.3f, 0.6f, 0.2f, 0, 0, 0.2f);
            }
            for (size_t i = 0; i < filters.size(); ++i)
                EXPECT_EQ(reinterpret_cast<uintptr_t>(filters[i]) % 64, 0u)
                    << source.name << ", filter type " << type << ", filter " << i;
            for (PtexFilter* filter : filters)
                filter->release();
        }
    for (const Source& source : sources)
        source.tex->release();
}

namespace {

uint32_t readU32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

// Where the first tile's data starts in the shared tiled file (face 0 of level 0, tiles of
// 128x64 texels, two per row of the 256x256 face).
size_t firstTileData(const std::vector<uint8_t>& b)
{
    const size_t levelInfo = 64 + readU32(b, 28) + readU32(b, 32) + readU32(b, 36);
    const size_t levelData = levelInfo + readU32(b, 40);
    const size_t face0 = levelData + readU32(b, levelInfo + 8);
    EXPECT_EQ(b[face0], 7);
    EXPECT_EQ(b[face0 + 1], 6);
    return face0 + 6 + readU32(b, face0 + 2);
}

}  // namespace

// Tiles are decoded when a look-up first reads them: a damaged tile fails the look-ups that read
// it, and the face's other tiles read as in the sound file.
TEST(PtexTiles, ADamagedTileFailsOnlyTheLookupsThatReadIt)
{
    PTEX_SKIP_WITHOUT_SHARED_FILES();
    std::vector<uint8_t> bytes = ptextest::readBytes(ptextest::sharedPtexPath("large-face-rgb-float.ptx"));
    ASSERT_FALSE(bytes.empty());
    std::string error;
    PtexTexture* sound = PtexTexture::openMemory(bytes, error);
    ASSERT_NE(sound, nullptr) << error;
    bytes[firstTileData(bytes) + 8] ^= 0xff;
    PtexTexture* damaged = PtexTexture::openMemory(bytes, error);
    ASSERT_NE(damaged, nullptr) << error;
    PtexFilter::Options opts;
    PtexFilter* soundFilter = PtexFilter::getFilter(sound, opts);
    PtexFilter* damagedFilter = PtexFilter::getFilter(damaged, opts);
    float expected[3], rgb[3];
    EXPECT_FALSE(damagedFilter->eval(rgb, 0, 3, 0, 0.1f, 0.1f, 0, 0, 0, 0));  // tile 0
    const float elsewhere[][2] = {{0.9f, 0.1f}, {0.1f, 0.9f}, {0.9f, 0.9f}, {0.6f, 0.3f}};
    for (const auto& uv : elsewhere) {
        ASSERT_TRUE(soundFilter->eval(expected, 0, 3, 0, uv[0], uv[1], 0, 0, 0, 0));
        ASSERT_TRUE(damagedFilter->eval(rgb, 0, 3, 0, uv[0], uv[1], 0, 0, 0, 0)) << uv[0] << " " << uv[1];
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(rgb[c], expected[c]);
    }
    EXPECT_FALSE(damagedFilter->eval(rgb, 0, 3, 0, 0.2f, 0.05f, 0, 0, 0, 0));  // tile 0 again
    damagedFilter->release();
    soundFilter->release();
    damaged->release();
    sound->release();
}

// Threads that first read a tiled face at once, each starting in a different tile, read the
// texels that one thread reads from a fresh file.
TEST(PtexTiles, ThreadsDecodeTheTilesOfOneFaceAtOnce)
{
    PTEX_SKIP_WITHOUT_SHARED_FILES();
    const std::string path = ptextest::sharedPtexPath("large-face-rgb-float.ptx");
    const int count = 512, threads = 4;
    // Bilinear look-ups a texel wide spread over every tile, each read in turn from a start.
    auto evaluate = [&](PtexTexture* tex, int start, std::vector<float>& out) {
        PtexFilter::Options opts;
        opts.filter = PtexFilter::f_bilinear;
        PtexFilter* filter = PtexFilter::getFilter(tex, opts);
        out.assign(size_t(count) * 3, -1.0f);
        for (int n = 0; n < count; ++n) {
            const int i = (start + n) % count;
            const float u = float((i * 37) % 256) / 256, v = float((i * 91) % 256) / 256;
            if (!filter->eval(&out[size_t(i) * 3], 0, 3, 0, u, v, 1.0f / 256, 0, 0, 1.0f / 256))
                out[size_t(i) * 3] = -2.0f;
        }
        filter->release();
    };
    std::string error;
    PtexTexture* tex = PtexTexture::open(path.c_str(), error);
    ASSERT_NE(tex, nullptr) << error;
    std::vector<float> expected;
    evaluate(tex, 0, expected);
    tex->release();
    tex = PtexTexture::open(path.c_str(), error);
    ASSERT_NE(tex, nullptr) << error;
    std::vector<std::vector<float>> results(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] { evaluate(tex, t * count / threads, results[size_t(t)]); });
    for (std::thread& thread : pool)
        thread.join();
    for (const std::vector<float>& result : results)
        EXPECT_EQ(result, expected);
    tex->release();
}
