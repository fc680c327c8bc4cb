// Face data read on demand: a file whose faces decode to several times the cache's size is read
// from disk face by face, the cache stays within its size, and faces dropped from it read back
// with the same texels.
#include "PtexTestFiles.h"
#include "platform/ptex/PtexFile.h"
#include "platform/ptex/Ptexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using namespace quilptex;

TEST(PtexCache, FacesBeyondTheCacheAreReadAgainFromTheFile)
{
    const int side = 8, resLog2 = 7, res = 1 << resLog2;  // 64 faces of 48 KiB decoded
    const std::string path = ptextest::writeTemp("grid-large.ptx", ptextest::gridFile(side, resLog2));
    std::string error;
    PtexTexture* tex = PtexTexture::open(path.c_str(), error);
    ASSERT_NE(tex, nullptr) << error;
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
            EXPECT_LE(tex->file().cachedBytes(), PtexFile::kCacheBytes);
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
    const std::string path = ptextest::writeTemp("grid-threads.ptx", ptextest::gridFile(side, resLog2));
    std::string error;
    PtexTexture* tex = PtexTexture::open(path.c_str(), error);
    ASSERT_NE(tex, nullptr) << error;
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
    EXPECT_LE(tex->file().cachedBytes(), PtexFile::kCacheBytes);
    tex->release();
}
