// Damaged files made from the shared ones: every damage is either refused at open or, for face
// data that is inflated on first use, refused by the evaluation; nothing crashes or over-reads
// (the sanitizer build runs these).
#include "PtexTestFiles.h"
#include "platform/ptex/PtexFilterSupport.h"
#include "platform/ptex/Ptexture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace quilptex;

namespace {

const char* const kFiles[] = {"grid-quads-rgb-uint8.ptx", "grid-quads-rgba-half.ptx",
                              "grid-quads-2ch-uint16.ptx", "square-triangles-1ch-float.ptx",
                              "quad-pentagon-rgb-float.ptx", "large-face-rgb-float.ptx"};

std::vector<uint8_t> shared(const std::string& name)
{
    std::vector<uint8_t> bytes = ptextest::readBytes(ptextest::sharedPtexPath(name));
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

uint32_t u32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

void setU32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

struct Layout {
    size_t faceInfo, faceInfoSize, constData, levelInfo, levelData;
    uint32_t faces;
};

Layout layout(const std::vector<uint8_t>& b)
{
    Layout l;
    l.faces = u32(b, 24);
    l.faceInfo = 64 + u32(b, 28);
    l.faceInfoSize = u32(b, 32);
    l.constData = l.faceInfo + l.faceInfoSize;
    l.levelInfo = l.constData + u32(b, 36);
    l.levelData = l.levelInfo + u32(b, 40);
    return l;
}

// Rewrites the face info block with edit applied to the inflated records; the header's size
// field follows the new block.
template <typename Edit> std::vector<uint8_t> withFaceInfo(std::vector<uint8_t> b, Edit edit)
{
    Layout l = layout(b);
    std::vector<uint8_t> info(size_t(l.faces) * 20);
    uLongf infoSize = uLongf(info.size());
    EXPECT_EQ(uncompress(info.data(), &infoSize, &b[l.faceInfo], uLong(l.faceInfoSize)), Z_OK);
    edit(info);
    std::vector<uint8_t> packed(compressBound(uLong(info.size())));
    uLongf packedSize = uLongf(packed.size());
    EXPECT_EQ(compress(packed.data(), &packedSize, info.data(), uLong(info.size())), Z_OK);
    packed.resize(packedSize);
    std::vector<uint8_t> out(b.begin(), b.begin() + long(l.faceInfo));
    out.insert(out.end(), packed.begin(), packed.end());
    out.insert(out.end(), b.begin() + long(l.constData), b.end());
    setU32(out, 32, uint32_t(packedSize));
    return out;
}

PtexTexture* openBytes(std::vector<uint8_t> bytes, std::string& error)
{
    return PtexTexture::openMemory(std::move(bytes), error);
}

// Evaluates every face with every filter at a few footprints; returns how many failed.
int evaluateAll(PtexTexture* tex)
{
    int failed = 0;
    const float looks[][8] = {{0.5f, 0.5f, 0, 0, 0, 0, 1, 0},
                              {0.05f, 0.95f, 0.3f, 0.1f, -0.1f, 0.25f, 2, 0.1f},
                              {0.97f, 0.02f, 0.9f, 0, 0, 0.9f, 1, 0}};
    float result[8];
    for (int type = PtexFilter::f_point; type <= PtexFilter::f_mitchell; ++type) {
        PtexFilter::Options opts;
        opts.filter = type;
        PtexFilter* filter = PtexFilter::getFilter(tex, opts);
        for (int face = 0; face < tex->numFaces(); ++face)
            for (const auto& l : looks)
                failed += !filter->eval(result, 0, tex->numChannels(), face, l[0], l[1], l[2],
                                        l[3], l[4], l[5], l[6], l[7]);
        filter->release();
    }
    return failed;
}

}  // namespace

TEST(PtexCorrupt, EveryTruncationIsRefused)
{
    PTEX_SKIP_WITHOUT_SHARED_FILES();
    for (const char* name : kFiles) {
        std::vector<uint8_t> bytes = shared(name);
        size_t step = bytes.size() > 4096 ? 97 : 1;
        for (size_t size = 0; size < bytes.size(); size += step) {
            std::string error;
            PtexTexture* tex = openBytes({bytes.begin(), bytes.begin() + long(size)}, error);
            EXPECT_EQ(tex, nullptr) << name << " cut to " << size;
            EXPECT_FALSE(error.empty());
            if (tex)
                tex->release();
        }
    }
}

TEST(PtexCorrupt, BadHeaderFieldsAreRefused)
{
    PTEX_SKIP_WITHOUT_SHARED_FILES();
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"magic", 0, 0x78657451},
        {"version", 4, 2},
        {"mesh type", 8, 2},
        {"data type", 12, 4},
        {"alpha beyond the channels", 16, 3},
        {"no channels", 20, 0},
        {"face count beyond the face info", 24, 0x40000000},
        {"extended header beyond the file", 28, 0x7fffffff},
        {"face info beyond the file", 32, 0x7fffffff},
        {"constant data size", 36, 3},
        {"level info size", 40, 17},
        {"level data beyond the file", 48, 0x7fffffff},
    };
    std::vector<uint8_t> good = shared("grid-quads-rgb-uint8.ptx");
    std::vector<uint8_t> noLevels = good;
    noLevels[22] = noLevels[23] = 0;
    std::string error;
    EXPECT_EQ(openBytes(noLevels, error), nullptr);
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        setU32(bytes, c.at, c.value);
        PtexTexture* tex = openBytes(bytes, error);
        EXPECT_EQ(tex, nullptr) << c.what;
        if (tex)
            tex->release();
    }
}

TEST(PtexCorrupt, BadFaceRecordsAreRefused)
{
    PTEX_SKIP_WITHOUT_SHARED_FILES();
    struct Case {
        const char* what;
        size_t at;  // byte of face 1's record
        uint8_t value;
    } cases[] = {
        {"u resolution beyond the limit", 0, 16},
        {"negative v resolution", 1, 0xff},
        {"absurd resolution", 0, 120},
        {"adjacent face beyond the count", 4 + 4 * 1, 9},
        {"adjacent face below -1", 4 + 4 * 2 + 3, 0x80},
    };
    std::vector<uint8_t> good = shared("grid-quads-rgb-uint8.ptx");
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes =
            withFaceInfo(good, [&](std::vector<uint8_t>& info) { info[20 + c.at] = c.value; });
        std::string error;
        PtexTexture* tex = openBytes(bytes, error);
        EXPECT_EQ(tex, nullptr) << c.what;
        if (tex)
            tex->release();
    }
    // A resolution the data cannot hold opens (the record is well formed) but its face is
    // refused when first read, without a buffer sized from the claim.
    std::vector<uint8_t> big = withFaceInfo(good, [](std::vector<uint8_t>& info) {
        info[20] = 15;
        info[21] = 15;
    });
    std::string error;
    PtexTexture* tex = openBytes(big, error);
    ASSERT_NE(tex, nullptr) << error;
    PtexFilter::Options opts;
    PtexFilter* point = PtexFilter::getFilter(tex, opts);
    float rgb[3];
    EXPECT_FALSE(point->eval(rgb, 0, 3, 1, 0.5f, 0.5f, 0, 0, 0, 0, 1, 0));
    EXPECT_TRUE(point->eval(rgb, 0, 3, 0, 0.5f, 0.5f, 0, 0, 0, 0, 1, 0));
    point->release();
    tex->release();
}

TEST(PtexCorrupt, BadCompressedBlocksAreRefused)
{
    PTEX_SKIP_WITHOUT_SHARED_FILES();
    std::vector<uint8_t> good = shared("grid-quads-rgb-uint8.ptx");
    Layout l = layout(good);
    // Face info and constant data are read at open.
    for (size_t at : {l.faceInfo + 2, l.constData + 3}) {
        std::vector<uint8_t> bytes = good;
        bytes[at] ^= 0x5a;
        std::string error;
        PtexTexture* tex = openBytes(bytes, error);
        EXPECT_EQ(tex, nullptr) << "byte " << at;
        if (tex)
            tex->release();
    }
    // Face data is inflated when first used: the evaluation fails.
    std::vector<uint8_t> bytes = good;
    size_t levelHeader = u32(good, l.levelInfo + 8);
    bytes[l.levelData + levelHeader + 4] ^= 0xff;  // inside face 0's zlib stream
    std::string error;
    PtexTexture* tex = openBytes(bytes, error);
    ASSERT_NE(tex, nullptr) << error;
    EXPECT_GT(evaluateAll(tex), 0);
    tex->release();
}

TEST(PtexCorrupt, EverySingleByteDamageIsHandled)
{
    PTEX_SKIP_WITHOUT_SHARED_FILES();
    // Each byte of the small files replaced in turn: open refuses with a message, or every
    // filter evaluates without a fault. Damage to the tables is caught at open and damage to the
    // face data at evaluation, so each file sees both.
    for (const char* name : kFiles) {
        std::vector<uint8_t> good = shared(name);
        if (good.size() > 4096)
            continue;
        SCOPED_TRACE(name);
        int refused = 0, opened = 0, failedEvaluations = 0;
        for (size_t at = 0; at < good.size(); ++at)
            for (uint8_t flip : {uint8_t(0xff), uint8_t(0x01)}) {
                std::vector<uint8_t> bytes = good;
                bytes[at] ^= flip;
                std::string error;
                if (PtexTexture* tex = openBytes(bytes, error)) {
                    ++opened;
                    failedEvaluations += evaluateAll(tex);
                    tex->release();
                } else {
                    ++refused;
                    EXPECT_FALSE(error.empty()) << "byte " << at;
                }
            }
        EXPECT_GT(refused, 0);
        EXPECT_GT(opened, 0);
        EXPECT_GT(failedEvaluations, 0);
    }
}

TEST(PtexCorrupt, MissingAndEmptyFilesAreRefused)
{
    std::string error;
    EXPECT_EQ(PtexTexture::open("/nonexistent/file.ptx", error), nullptr);
    EXPECT_NE(error.find("/nonexistent/file.ptx"), std::string::npos);
    EXPECT_EQ(PtexTexture::open(ptextest::writeTemp("empty.ptx", {}).c_str(), error), nullptr);
    EXPECT_EQ(PtexTexture::open(ptextest::sharedPtexPath("FORMAT.md").c_str(), error), nullptr);
    EXPECT_EQ(PtexTexture::open(ptextest::sharedPtexPath("grid-quads-rgb-uint8.ptx").c_str(),
                                error, true),
              nullptr);
}

TEST(PtexCorrupt, LookupsFarOutsideABlackBorderedFaceAreBlack)
{
    PTEX_SKIP_WITHOUT_SHARED_FILES();
    // The border modes sit in the extended header; black makes every texel outside a face
    // count as 0, however far outside the lookup lies.
    std::vector<uint8_t> bytes = shared("grid-quads-rgb-uint8.ptx");
    bytes[64] = 1;  // u border black
    bytes[68] = 1;  // v border black
    std::string error;
    PtexTexture* tex = openBytes(bytes, error);
    ASSERT_NE(tex, nullptr) << error;
    for (int type = PtexFilter::f_bilinear; type <= PtexFilter::f_mitchell; ++type) {
        PtexFilter::Options opts;
        opts.filter = type;
        PtexFilter* filter = PtexFilter::getFilter(tex, opts);
        float rgb[3] = {1, 1, 1};
        // Face 0 has no neighbours below or to the left.
        ASSERT_TRUE(filter->eval(rgb, 0, 3, 0, -3.0f, -2.5f, 0.01f, 0, 0, 0.01f, 1, 0)) << type;
        for (float c : rgb)
            EXPECT_EQ(c, 0.0f) << type;
        filter->release();
    }
    tex->release();
}

// A look-up whose position or footprint is not a number, or whose footprint is infinite, fails
// and leaves the result as it was, on quad and triangle faces alike.
TEST(PtexCorrupt, NonFiniteLookupArgumentsFail)
{
    PTEX_SKIP_WITHOUT_SHARED_FILES();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const char* name : {"grid-quads-rgb-uint8.ptx", "square-triangles-1ch-float.ptx"}) {
        std::string error;
        PtexTexture* tex = openBytes(shared(name), error);
        ASSERT_NE(tex, nullptr) << error;
        for (int type = PtexFilter::f_bilinear; type <= PtexFilter::f_mitchell; ++type) {
            PtexFilter::Options opts;
            opts.filter = type;
            PtexFilter* filter = PtexFilter::getFilter(tex, opts);
            // u, v, uw1, vw1, uw2, vw2, width, blur: NaN anywhere, infinity in the footprint.
            for (int arg = 0; arg < 8; ++arg)
                for (float bad : {nan, inf, -inf}) {
                    if (arg < 2 && !std::isnan(bad))
                        continue;  // an infinite position is clamped to the face's edge
                    float a[8] = {0.4f, 0.3f, 0.05f, 0.0f, 0.0f, 0.05f, 1.0f, 0.0f};
                    a[arg] = bad;
                    float out[3] = {7, 7, 7};
                    EXPECT_FALSE(filter->eval(out, 0, 3, 0, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]))
                        << name << " filter " << type << " argument " << arg << " " << bad;
                    EXPECT_EQ(out[0], 7.0f) << name << " filter " << type << " argument " << arg;
                }
            filter->release();
        }
        tex->release();
    }
}

// The filters' one test for all their arguments at once: finite values of every size pass, any
// infinity or NaN among them fails it.
TEST(PtexCorrupt, AllFiniteRefusesAnyInfinityOrNaN)
{
    const float big = std::numeric_limits<float>::max(), tiny = std::numeric_limits<float>::denorm_min();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(allFinite({0.0f, -0.0f, 1.0f, -big, big, tiny, -tiny}));
    for (float bad : {nan, -nan, inf, -inf})
        for (int at = 0; at < 4; ++at) {
            float v[4] = {big, -big, 0.5f, tiny};
            v[at] = bad;
            EXPECT_FALSE(allFinite({v[0], v[1], v[2], v[3]})) << bad << " at " << at;
        }
}
