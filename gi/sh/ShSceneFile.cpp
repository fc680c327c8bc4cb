/*
 * Converts between the record in memory and the .qush byte layout. The exporter's constructors
 * fill a record with borrowed coefficient pointers for write, whereas read fills one whose
 * coefficients the record owns. Reading checks the header first, then holds each count against the
 * bytes left, and finally sorts the objects, an order findObject depends on. Both directions list
 * the header fields in the same sequence, so a change to one must be made in the other.
 */
#include "gi/sh/ShSceneFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "gi/sh/ShOutputFile.h"

// The fields are copied as raw bytes without swapping, so a big-endian build would produce files
// in the wrong byte order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the .qush fields are stored in host order");

namespace QUtils {

namespace {

constexpr size_t headerBytes = 40;
constexpr size_t blockHeaderBytes = 8;

// Copying through memcpy puts no alignment demand on the buffer position. The size is fixed at 4,
// so value must point at a 4-byte object.
void putField(unsigned char* at, const void* value) { std::memcpy(at, value, 4); }
void getField(const unsigned char* at, void* value) { std::memcpy(value, at, 4); }

// numChannels * n * bands^2 in 64 bits; false when even that overflows. A negative product
// counts as no coefficients.
bool coefficientFloats(int n, int bands, int numChannels, int64_t& total) {
    // For 100 samples, 3 bands and 3 channels the product runs 100, 300, 900, 2700 floats. On
    // overflow total is left as the caller set it.
    int64_t product = 0;
    if (__builtin_mul_overflow(static_cast<int64_t>(n), static_cast<int64_t>(bands), &product) ||
        __builtin_mul_overflow(product, static_cast<int64_t>(bands), &product) ||
        __builtin_mul_overflow(product, static_cast<int64_t>(numChannels), &product))
        return false;
    total = product > 0 ? product : 0;
    return true;
}

// Closes the file on whichever path read returns. The other members use f without a test, so the
// caller has to check it first.
struct InputFile {
    explicit InputFile(const char* path) : f(path ? std::fopen(path, "rb") : nullptr) {}
    ~InputFile() {
        if (f) std::fclose(f);
    }
    // Bytes from the current position to the end, or -1.
    int64_t bytesLeft() const {
        const off_t here = ftello(f);
        if (here < 0 || fseeko(f, 0, SEEK_END) != 0) return -1;
        const off_t end = ftello(f);
        // Going back to the earlier position lets the next read continue where the last one ended.
        if (end < 0 || fseeko(f, here, SEEK_SET) != 0) return -1;
        return end - here;
    }
    bool readAll(void* into, size_t bytes) { return std::fread(into, 1, bytes, f) == bytes; }
    FILE* f;
};

}  // namespace

ShSceneFile::ShSceneFile()
    : version(-1.0f), mode(-1), perNormal(-1), objectSpace(-1), numObjects(-1), bands(-1), subdivs(-1), bounces(-1),
      numChannels(-1), numCoeffs(-1) {}

ShSceneFile::ShSceneFile(float version, int mode, int perNormal, int bands, int subdivs, int bounces, int numChannels,
                         int numCoeffs, const ShExportObject* exported, int count)
    : version(version), mode(mode), perNormal(perNormal), objectSpace(0), numObjects(count > 0 ? count : 0),
      bands(bands), subdivs(subdivs), bounces(bounces), numChannels(numChannels), numCoeffs(numCoeffs) {
    for (int i = 0; i < numObjects; ++i) {
        // The pointers are borrowed, so the exported arrays must outlive any call to write. In
        // another mode they are null, and write then refuses an object that has samples and a
        // nonzero band count.
        const float* coeffs = mode == 1 ? exported[i].occlusion : mode == 3 ? exported[i].colour : nullptr;
        objects.append(ShObjectRecord{exported[i].nodeId, exported[i].sampleCount, coeffs});
    }
}

ShSceneFile::ShSceneFile(float version, int mode, int perNormal, int objectSpace, int bands, int subdivs, int bounces,
                         int numChannels, int numCoeffs, const float* coeffs, int sampleCount)
    : version(version), mode(mode), perNormal(perNormal), objectSpace(objectSpace), numObjects(1), bands(bands),
      subdivs(subdivs), bounces(bounces), numChannels(numChannels), numCoeffs(numCoeffs) {
    objects.append(ShObjectRecord{-1, sampleCount, coeffs});
}

int ShSceneFile::write(const char* path) const {
    // The early returns below leave without commit, which alone puts the finished file in place.
    ShOutputFile out(path);
    if (!out.isOpen()) return -1;
    unsigned char header[headerBytes];
    const void* fields[] = {&version, &mode, &perNormal, &objectSpace, &numObjects,
                            &bands,   &subdivs, &bounces, &numChannels, &numCoeffs};
    for (size_t i = 0; i < 10; ++i) putField(header + 4 * i, fields[i]);
    if (!out.write(header, headerBytes)) return -1;
    for (int i = 0; i < objects.count(); ++i) {
        const ShObjectRecord& object = objects[i];
        // An object with a sample count of 0 may have a null array and still gets its 8-byte block
        // header.
        int64_t total = 0;
        if (!coefficientFloats(object.sampleCount, bands, numChannels, total) || (total > 0 && !object.coeffs))
            return -1;
        unsigned char block[blockHeaderBytes];
        putField(block, &object.id);
        putField(block + 4, &object.sampleCount);
        if (!out.write(block, blockHeaderBytes) || !out.write(object.coeffs, static_cast<size_t>(total) * 4))
            return -1;
    }
    return out.commit() ? 0 : -1;
}

bool ShSceneFile::read(const char* path) {
    InputFile in(path);
    if (!in.f) return false;
    unsigned char header[headerBytes];
    if (!in.readAll(header, headerBytes)) return false;
    void* fields[] = {&version, &mode, &perNormal, &objectSpace, &numObjects,
                      &bands,   &subdivs, &bounces, &numChannels, &numCoeffs};
    // The fields are overwritten before they are checked, so a refused header remains in the
    // record.
    for (size_t i = 0; i < 10; ++i) getField(header + 4 * i, fields[i]);
    if (!isValid()) return false;

    // Every count is held against the bytes the file has left before it sizes anything, so what
    // is allocated never exceeds the file's own size.
    int64_t left = in.bytesLeft();
    // Every object takes at least its 8-byte block header: with 80 bytes left, 10 objects pass and
    // 11 are refused.
    if (left < 0 || numObjects > left / static_cast<int64_t>(blockHeaderBytes)) return false;
    objects.setCount(numObjects, true);
    // The objects are dropped before ownedCoeffs is cleared, so none is left pointing at freed
    // coefficients from an earlier read.
    objects.setCount(0);
    ownedCoeffs.clear();
    ownedCoeffs.reserve(numObjects);
    for (int i = 0; i < numObjects; ++i) {
        unsigned char block[blockHeaderBytes];
        if (!in.readAll(block, blockHeaderBytes)) return false;
        left -= blockHeaderBytes;
        ShObjectRecord object;
        getField(block, &object.id);
        getField(block + 4, &object.sampleCount);
        int64_t total = 0;
        coefficientFloats(object.sampleCount, bands, numChannels, total);  // cannot overflow after isValid
        // A product that does not fit leaves total at 0, so this test turns it down along with
        // zero and negative counts. Dividing left by 4, instead of multiplying total, keeps the
        // comparison itself from overflowing.
        if (total <= 0 || total > left / 4) return false;
        std::unique_ptr<float[]> coeffs(new float[total]);
        if (!in.readAll(coeffs.get(), static_cast<size_t>(total) * 4)) return false;
        left -= total * 4;
        // Moving the unique_ptr into ownedCoeffs does not move the array, so this pointer stays
        // good as long as the record keeps it.
        object.coeffs = coeffs.get();
        ownedCoeffs.push_back(std::move(coeffs));
        objects.append(object);
    }
    // The sort is not stable, so objects with equal IDs end up in no particular order.
    std::sort(objects.data(), objects.data() + objects.count(),
              [](const ShObjectRecord& a, const ShObjectRecord& b) { return a.id < b.id; });
    return true;
}

bool ShSceneFile::isValid() const {
    const double v = version;
    // A NaN version fails both comparisons and is refused. The square is formed in 64 bits, so
    // 65536 bands give 4294967296 instead of wrapping to 0 and matching a numCoeffs of 0.
    return v >= 1.0 && v <= 100.0 && mode >= 0 && mode <= 3 && bands >= 0 && numObjects >= 0 &&
           (numChannels == 1 || numChannels == 3) && numCoeffs >= 0 &&
           static_cast<int64_t>(bands) * bands == numCoeffs;
}

// Halves the range lo to hi until the ID is met. With IDs 2, 5, 9, a search for 9 looks at index
// 1, then 2. An empty table starts with hi = -1 and gives -1 at once; among equal IDs any one may
// be returned.
int ShSceneFile::findObject(int id) const {
    int lo = 0;
    int hi = objects.count() - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int midId = objects[mid].id;
        if (midId < id)
            lo = mid + 1;
        else if (midId > id)
            hi = mid - 1;
        else
            return mid;
    }
    return -1;
}

}  // namespace QUtils
