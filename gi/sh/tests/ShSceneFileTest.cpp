/*
 * Exercises reading, writing and looking up objects in .qush scene records. Read tests assemble a
 * file from raw four-byte fields, save it in a scratch folder and load it, so they can produce
 * headers and blocks that disagree with each other. Write tests build a record from exported
 * objects or a bare coefficient array, save it, then read it back or compare the bytes at fixed
 * offsets. Both sides rest on one layout: a 40-byte header, then for each object an ID, a sample
 * count and samples * channels * coefficients floats.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "gi/sh/ShSceneFile.h"
#include "gi/sh/tests/ShTestFiles.h"

using namespace QUtils;

namespace {

// A .qush file assembled field by field, as the format describes it.
struct RawFile {
    std::vector<uint8_t> bytes;
    RawFile& i32(int32_t v) { return put(&v); }
    RawFile& f32(float v) { return put(&v); }
    // Appends exactly four bytes in the host's byte order, so v must point to a four-byte value.
    // Returning the file lets fields be chained in the order they are laid out.
    RawFile& put(const void* v) {
        const uint8_t* b = static_cast<const uint8_t*>(v);
        bytes.insert(bytes.end(), b, b + 4);
        return *this;
    }
    // version, mode, perNormal, objectSpace, numObjects, bands, subdivs, bounces, numChannels, numCoeffs
    static RawFile header(float version, int mode, int numObjects, int bands, int numChannels, int numCoeffs) {
        RawFile f;
        // Ten fields of four bytes make the 40-byte header. perNormal, objectSpace and bounces
        // stay 0 and subdivs stays 4, since no case built here varies them.
        f.f32(version).i32(mode).i32(0).i32(0).i32(numObjects).i32(bands).i32(4).i32(0).i32(numChannels).i32(numCoeffs);
        return f;
    }
    // An object of n samples whose coefficients count up from start.
    RawFile& object(int id, int n, int floats, float start = 0) {
        // n is only declared, while floats decides how much data follows. The two are independent
        // so that a block can lie about its size: object(1, INT_MAX, 4) promises a huge array and
        // supplies four floats.
        i32(id).i32(n);
        for (int i = 0; i < floats; ++i) f32(start + i);
        return *this;
    }
};

int32_t intAt(const std::vector<uint8_t>& bytes, size_t offset) {
    int32_t v;
    // Copied rather than cast, because a byte buffer gives no alignment or aliasing guarantee for
    // an int. The caller must make sure offset + 4 lies within the buffer.
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

float floatAt(const std::vector<uint8_t>& bytes, size_t offset) {
    float v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

bool readBytes(const ScratchFolder& folder, const RawFile& raw, ShSceneFile& record) {
    writeFile(folder.path("in.qush"), raw.bytes);
    return record.read(folder.path("in.qush").c_str());
}

std::vector<float> ramp(size_t n, float start) {
    std::vector<float> v(n);
    // Steps of one half are exact in a float at the sizes used here, so values can be compared for
    // equality after a round trip.
    for (size_t i = 0; i < n; ++i) v[i] = start + 0.5f * i;
    return v;
}

}  // namespace

TEST(ShSceneFile, EmptyRecord) {
    const ShSceneFile record;
    EXPECT_EQ(record.version, -1.0f);
    for (int field : {record.mode, record.perNormal, record.objectSpace, record.numObjects, record.bands, record.subdivs,
                      record.bounces, record.numChannels, record.numCoeffs})
        EXPECT_EQ(field, -1);
    EXPECT_EQ(record.objects.count(), 0);
    EXPECT_FALSE(record.isValid());
}

// Whole-scene colour transfer, IDs out of order: equal records after a round trip, the objects
// sorted by ID and found by it.
TEST(ShSceneFile, WholeSceneRoundTripSortsAndFindsObjects) {
    ScratchFolder folder;
    const int bands = 2, channels = 3;
    // Sizes are samples * 4 coefficients * 3 channels, giving 24, 12 and 36 floats. The value
    // ranges don't overlap, so data attached to the wrong object would show.
    const std::vector<float> a = ramp(2 * 4 * 3, 1), b = ramp(1 * 4 * 3, -7), c = ramp(3 * 4 * 3, 100);
    ShExportObject exported[3];
    exported[0] = {"a", 7, 2, nullptr, a.data()};
    exported[1] = {"b", 3, 1, nullptr, b.data()};
    exported[2] = {"c", 5, 3, nullptr, c.data()};
    const ShSceneFile written(1.0f, 3, 1, bands, 6, 2, channels, bands * bands, exported, 3);
    EXPECT_EQ(written.objectSpace, 0);
    ASSERT_EQ(written.write(folder.path("scene.qush").c_str()), 0);

    ShSceneFile read;
    ASSERT_TRUE(read.read(folder.path("scene.qush").c_str()));
    EXPECT_EQ(read.version, 1.0f);
    EXPECT_EQ(read.mode, 3);
    EXPECT_EQ(read.perNormal, 1);
    EXPECT_EQ(read.objectSpace, 0);
    EXPECT_EQ(read.numObjects, 3);
    EXPECT_EQ(read.bands, 2);
    EXPECT_EQ(read.subdivs, 6);
    EXPECT_EQ(read.bounces, 2);
    EXPECT_EQ(read.numChannels, 3);
    EXPECT_EQ(read.numCoeffs, 4);
    // Stops the test here on a mismatch, because the loop below indexes three objects.
    ASSERT_EQ(read.objects.count(), 3);
    const std::vector<float>* sources[] = {&b, &c, &a};  // by ID 3, 5, 7
    const int ids[] = {3, 5, 7}, counts[] = {1, 3, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read.objects[i].id, ids[i]);
        EXPECT_EQ(read.objects[i].sampleCount, counts[i]);
        EXPECT_EQ(std::vector<float>(read.objects[i].coeffs, read.objects[i].coeffs + sources[i]->size()), *sources[i]);
    }
    // The result is an index into the sorted array, not a position in the export order: ID 7 was
    // exported first but sits last, at 2.
    EXPECT_EQ(read.findObject(7), 2);
    EXPECT_EQ(read.findObject(3), 0);
    EXPECT_EQ(read.findObject(5), 1);
    // The absent IDs fall between, below and above the stored ones, so a search has to miss in
    // each of those ways.
    for (int absent : {4, 0, 8, -1}) EXPECT_EQ(read.findObject(absent), -1);
}

// Occlusion of a 100-vertex object at 4 bands: the header fields at their offsets and one block
// of 8 + 4 * 1 * 100 * 16 = 6408 bytes.
TEST(ShSceneFile, WritesTheHeaderAndBlocksByteForByte) {
    ScratchFolder folder;
    const std::vector<float> occlusion = ramp(100 * 16, -3);
    ShExportObject object;
    object.nodeId = 42;
    object.sampleCount = 100;
    object.occlusion = occlusion.data();
    const ShSceneFile record(1.0f, 1, 0, 4, 8, 0, 1, 16, &object, 1);
    ASSERT_EQ(record.write(folder.path("o.qush").c_str()), 0);
    const std::vector<uint8_t> bytes = readFile(folder.path("o.qush"));
    ASSERT_EQ(bytes.size(), 40u + 6408u);
    EXPECT_EQ(floatAt(bytes, 0), 1.0f);
    const int header[] = {1, 0, 0, 1, 4, 8, 0, 1, 16};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(intAt(bytes, 4 + 4 * i), header[i]) << "offset " << 4 + 4 * i;
    EXPECT_EQ(intAt(bytes, 40), 42);
    EXPECT_EQ(intAt(bytes, 44), 100);
    for (size_t k = 0; k < occlusion.size(); ++k) ASSERT_EQ(floatAt(bytes, 48 + 4 * k), occlusion[k]) << k;
}

TEST(ShSceneFile, OneObjectFileHoldsObjectMinusOne) {
    ScratchFolder folder;
    const std::vector<float> coeffs = ramp(5 * 9, 0);
    // Five samples of 3 * 3 coefficients in one channel use all 45 floats. This constructor takes
    // objectSpace as an argument, here 1, and a single array in place of a list of objects.
    const ShSceneFile written(1.0f, 0, 0, 1, 3, 5, 0, 1, 9, coeffs.data(), 5);
    EXPECT_EQ(written.numObjects, 1);
    ASSERT_EQ(written.write(folder.path("one.qush").c_str()), 0);
    ShSceneFile read;
    ASSERT_TRUE(read.read(folder.path("one.qush").c_str()));
    EXPECT_EQ(read.numObjects, 1);
    EXPECT_EQ(read.objectSpace, 1);
    ASSERT_EQ(read.objects.count(), 1);
    EXPECT_EQ(read.objects[0].id, -1);
    EXPECT_EQ(read.objects[0].sampleCount, 5);
    EXPECT_EQ(std::vector<float>(read.objects[0].coeffs, read.objects[0].coeffs + coeffs.size()), coeffs);
    // -1 is also what a failed search returns, but here it is a real ID, so the hit must come back
    // as index 0.
    EXPECT_EQ(read.findObject(-1), 0);
}

// Each refused row changes one field of the accepted first row. Bands of -1 still square to the
// stored coefficient count of 1, so the sign needs its own check. NaN makes every ordered
// comparison false, so a test for "too low or too high" alone would let it through.
TEST(ShSceneFile, HeaderChecks) {
    struct Case {
        const char* what;
        float version;
        int mode, numObjects, bands, numChannels, numCoeffs;
        bool reads;
    } cases[] = {
        {"version 1.0", 1.0f, 0, 1, 1, 1, 1, true},
        {"version 100.0", 100.0f, 3, 1, 1, 3, 1, true},
        {"version 0.5", 0.5f, 0, 1, 1, 1, 1, false},
        {"version 101.0", 101.0f, 0, 1, 1, 1, 1, false},
        {"version NaN", NAN, 0, 1, 1, 1, 1, false},
        {"mode 4", 1.0f, 4, 1, 1, 1, 1, false},
        {"mode -1", 1.0f, -1, 1, 1, 1, 1, false},
        {"bands -1", 1.0f, 0, 1, -1, 1, 1, false},
        {"numObjects -1", 1.0f, 0, -1, 1, 1, 1, false},
        {"numChannels 2", 1.0f, 0, 1, 1, 2, 1, false},
        {"numChannels 0", 1.0f, 0, 1, 1, 0, 1, false},
        {"numCoeffs not bands squared", 1.0f, 0, 1, 1, 1, 4, false},
        {"numCoeffs -1", 1.0f, 0, 1, 1, 1, -1, false},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        RawFile raw = RawFile::header(c.version, c.mode, c.numObjects, c.bands, c.numChannels, c.numCoeffs);
        raw.object(9, 1, c.numChannels > 0 ? c.numChannels : 1);
        // A fresh record for each case keeps isValid from reflecting an earlier successful read.
        ShSceneFile record;
        EXPECT_EQ(readBytes(folder, raw, record), c.reads) << c.what;
        EXPECT_EQ(record.isValid(), c.reads) << c.what;
    }
}

TEST(ShSceneFile, NoObjectsReadsEmpty) {
    ScratchFolder folder;
    ShSceneFile record;
    ASSERT_TRUE(readBytes(folder, RawFile::header(1.0f, 1, 0, 3, 1, 9), record));
    EXPECT_EQ(record.numObjects, 0);
    EXPECT_EQ(record.objects.count(), 0);
    EXPECT_TRUE(record.isValid());
}

TEST(ShSceneFile, AnObjectWithoutCoefficientsFailsTheRead) {
    ScratchFolder folder;
    for (int n : {0, -1, INT_MIN}) {
        // The first object is complete, so the read fails only at the second, after one object has
        // been stored.
        RawFile raw = RawFile::header(1.0f, 1, 2, 1, 1, 1);
        raw.object(1, 1, 1).object(2, n, 0);
        ShSceneFile record;
        EXPECT_FALSE(readBytes(folder, raw, record)) << n;
        // What was read before the failure stays, and stays readable.
        ASSERT_EQ(record.objects.count(), 1);
        EXPECT_EQ(record.objects[0].coeffs[0], 0.0f);
    }
    ShSceneFile zeroBands;
    // Zero bands squared matches zero coefficients, so the header is consistent, yet five samples
    // still amount to no floats.
    EXPECT_FALSE(readBytes(folder, RawFile::header(1.0f, 1, 1, 0, 1, 0).object(1, 5, 0), zeroBands));
}

TEST(ShSceneFile, ShortFilesFailAndTrailingBytesAreIgnored) {
    ScratchFolder folder;
    RawFile raw = RawFile::header(1.0f, 3, 2, 2, 3, 4);
    // One sample takes 3 * 4 = 12 floats, so the blocks hold 12 and 24 and the whole file is 40 +
    // 56 + 104 = 200 bytes. Dropping a single byte must already fail the read.
    raw.object(4, 1, 12, 0).object(2, 2, 24, 50);
    ShSceneFile record;
    ASSERT_TRUE(readBytes(folder, raw, record));

    RawFile shorter = raw;
    shorter.bytes.pop_back();
    EXPECT_FALSE(readBytes(folder, shorter, record));
    RawFile headerOnly = raw;
    headerOnly.bytes.resize(39);
    EXPECT_FALSE(readBytes(folder, headerOnly, record));

    RawFile longer = raw;
    // Eight extra bytes could pass for the start of another block, but the header's count of two
    // objects ends the read before them.
    longer.i32(77).f32(1.5f);
    ASSERT_TRUE(readBytes(folder, longer, record));
    ASSERT_EQ(record.objects.count(), 2);
    EXPECT_EQ(record.objects[0].id, 2);
    // Object 2 comes second in the file but first after sorting. Its last float is 50 + 23 = 73.
    EXPECT_EQ(record.objects[0].coeffs[23], 73.0f);
    EXPECT_EQ(record.objects[1].coeffs[11], 11.0f);
}

// Counts far beyond what the file holds are refused before anything that size is allocated.
TEST(ShSceneFile, CountsBeyondTheFileAreRefused) {
    ScratchFolder folder;
    ShSceneFile record;
    EXPECT_FALSE(readBytes(folder, RawFile::header(1.0f, 1, INT_MAX, 1, 1, 1).object(1, 1, 1), record));
    // No capacity means that the declared object count was refused before space was reserved for
    // it.
    EXPECT_EQ(record.objects.capacity(), 0);
    // 46340 is the largest int whose square still fits in 32 bits, so the header agrees with
    // itself. Multiplied by 3 channels, INT_MAX samples and 4 bytes, the block size passes even 64
    // bits, so a wrapped product must not look small enough to accept.
    EXPECT_FALSE(readBytes(folder, RawFile::header(1.0f, 1, 1, 46340, 3, 46340 * 46340).object(1, INT_MAX, 4), record));
    // Two samples of four coefficients need eight floats and the file has seven.
    EXPECT_FALSE(readBytes(folder, RawFile::header(1.0f, 1, 1, 2, 1, 4).object(1, 2, 7), record));
}

TEST(ShSceneFile, ReadingAgainReplacesTheObjects) {
    ScratchFolder folder;
    ShSceneFile record;
    ASSERT_TRUE(readBytes(folder, RawFile::header(1.0f, 1, 2, 1, 1, 1).object(8, 2, 2).object(6, 1, 1), record));
    ASSERT_TRUE(readBytes(folder, RawFile::header(1.0f, 1, 1, 1, 1, 1).object(3, 3, 3, 10), record));
    // One object rather than three shows that the second read replaced the list instead of adding
    // to it.
    ASSERT_EQ(record.objects.count(), 1);
    EXPECT_EQ(record.objects[0].coeffs[2], 12.0f);
    EXPECT_FALSE(record.read(folder.path("absent.qush").c_str()));
}

// A write that fails part-way reports -1 and leaves neither a truncated file nor its temporary
// file; an earlier file of that name survives.
TEST(ShSceneFile, AFailedWriteLeavesNoTruncatedFile) {
    ScratchFolder folder;
    const std::string path = folder.path("scene.qush");
    // 65536 floats take 262144 bytes, far over the 4096-byte limit set below, so the write is cut
    // off after it has begun.
    const std::vector<float> big = ramp(1 << 16, 0);
    ShExportObject object;
    object.nodeId = 1;
    object.sampleCount = 1 << 16;
    object.occlusion = big.data();
    const ShSceneFile record(1.0f, 1, 0, 1, 1, 0, 1, 1, &object, 1);
    {
        FileSizeLimit limit(4096);
        EXPECT_EQ(record.write(path.c_str()), -1);
    }
    EXPECT_TRUE(folder.files().empty());

    writeFile(path, {1, 2, 3});
    {
        FileSizeLimit limit(4096);
        EXPECT_EQ(record.write(path.c_str()), -1);
    }
    EXPECT_EQ(readFile(path), (std::vector<uint8_t>{1, 2, 3}));
    // Only the earlier file remains, with no temporary file beside it.
    EXPECT_EQ(folder.files().size(), 1u);

    // With the limit gone, the same record replaces the three-byte file, so the failures above
    // came from the limit and not from the record.
    EXPECT_EQ(record.write(path.c_str()), 0);
    EXPECT_EQ(readFile(path).size(), 40u + 8u + 4u * (1 << 16));
    EXPECT_EQ(record.write(folder.path("no/such/folder.qush").c_str()), -1);
}

// A whole-scene record of a mode that carries no coefficients (2 here) has nothing to write them
// from: refused rather than read from a null array.
TEST(ShSceneFile, ARecordWithoutItsCoefficientsIsNotWritten) {
    ScratchFolder folder;
    const std::vector<float> colour = ramp(12, 0);
    ShExportObject object;
    object.nodeId = 1;
    object.sampleCount = 1;
    object.colour = colour.data();
    // The twelve colour floats would exactly fit one sample of 3 channels and 4 coefficients, so
    // it is the mode, not a lack of data, that leaves coeffs null.
    const ShSceneFile record(1.0f, 2, 0, 2, 1, 1, 3, 4, &object, 1);
    EXPECT_EQ(record.objects[0].coeffs, nullptr);
    EXPECT_EQ(record.write(folder.path("x.qush").c_str()), -1);
    EXPECT_TRUE(folder.files().empty());
}
