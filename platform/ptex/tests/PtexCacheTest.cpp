// Face data read on demand: a file whose faces decode to several times the cache's size is read
// from disk face by face, the cache stays within its size, and faces dropped from it read back
// with the same texels.
#include "PtexTestFiles.h"
#include "platform/ptex/PtexFile.h"
#include "platform/ptex/Ptexture.h"

#include <gtest/gtest.h>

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
