// A per-face texture file, checked when opened: header, face info, constant data and the levels'
// face tables stay in memory; face data is read from the file and inflated (or missing
// reductions made) on request, a tiled face one tile at a time, and the decoded faces are kept
// in a cache of bounded size, so memory does not grow with the file.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quilptex {

enum DataType { dt_uint8 = 0, dt_uint16 = 1, dt_half = 2, dt_float = 3 };
enum EdgeId { e_bottom = 0, e_right = 1, e_top = 2, e_left = 3 };

// Largest face resolution accepted (log2 per direction).
constexpr int kMaxResLog2 = 15;

inline int dataSize(DataType dt) { return dt == dt_uint8 ? 1 : dt == dt_float ? 4 : 2; }
// The value that stands for 1.0 in a texel of the type.
inline float oneValue(DataType dt)
{
    return dt == dt_uint8 ? 255.0f : dt == dt_uint16 ? 65535.0f : 1.0f;
}
// A binary16 value as a float, exactly: its exponent and mantissa bits moved into a float's
// place and scaled by 2^(127 - 15), which also makes subnormal halves normal floats; infinities
// and NaNs (payload kept) take the float's top exponent.
inline float halfToFloat(uint16_t h)
{
    uint32_t bits = uint32_t(h & 0x7fff) << 13;
    float magnitude;
    if (bits >= 0x0f800000) {
        bits |= 0x7f800000;
        std::memcpy(&magnitude, &bits, 4);
    } else {
        std::memcpy(&magnitude, &bits, 4);
        magnitude *= 0x1p112f;
    }
    std::memcpy(&bits, &magnitude, 4);
    bits |= uint32_t(h & 0x8000) << 16;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
uint16_t floatToHalf(float f);
// Converts n raw texel values of the type to floats in [0, 1] units.
void convertToFloat(float* dst, const void* src, DataType dt, int n);

struct Res {
    int8_t ulog2 = 0, vlog2 = 0;
    Res() = default;
    Res(int u, int v) : ulog2(int8_t(u)), vlog2(int8_t(v)) {}
    int u() const { return 1 << ulog2; }
    int v() const { return 1 << vlog2; }
    bool operator==(const Res& r) const { return ulog2 == r.ulog2 && vlog2 == r.vlog2; }
    void swapuv() { std::swap(ulog2, vlog2); }
};

struct FaceInfo {
    enum { flag_constant = 1, flag_hasedits = 2, flag_nbconstant = 4, flag_subface = 8 };
    Res res;
    uint8_t adjedges = 0, flags = 0;
    int32_t adjfaces[4] = {-1, -1, -1, -1};
    bool isConstant() const { return flags & flag_constant; }
    bool hasEdits() const { return flags & flag_hasedits; }
    bool isNeighborhoodConstant() const { return flags & flag_nbconstant; }
    bool isSubface() const { return flags & flag_subface; }
    int adjface(int e) const { return adjfaces[e & 3]; }
    int adjedge(int e) const { return (adjedges >> (2 * (e & 3))) & 3; }
};

class PtexFile;

// A face stored in tiles keeps its encoded data and decodes each tile into the face's texels
// the first time a look-up reads it. A decoded tile is found without a lock (its state is set
// after its texels, with release order); decoding takes the face's own lock.
struct FaceTiles {
    enum : uint8_t { kPending = 0, kDecoded = 1, kDamaged = 2 };
    const PtexFile* file = nullptr;
    Res tileRes;
    int ntu = 0, ntv = 0;               // tiles per row, rows of tiles
    std::vector<uint8_t> block;         // the face's encoded data, as read
    std::vector<uint32_t> headers;      // per tile: encoding (top two bits) and size
    std::vector<uint32_t> starts;       // per tile: where its data starts in block
    std::unique_ptr<std::atomic<uint8_t>[]> state;
    std::mutex decoding;
    int decodedTiles = 0;                  // under the decoding lock
    std::atomic<bool> allDecoded{false};   // set once every tile is decoded: look-ups skip the states

    size_t memoryBytes() const
    {
        return sizeof(FaceTiles) + block.capacity() + 9 * headers.size();
    }
};

// Texels of one face at one resolution, pixel-interleaved in the file's data type; a constant
// face (or tile-free constant reduction) holds one pixel. The texels are held in bands of whole
// rows of at most kBandBytes each (or one row where a row is larger), so that no allocation
// grows with the size a file gives a face, and a kernel's rows stay contiguous along u.
struct FaceData {
    static constexpr size_t kBandBytes = 256 << 10;
    Res res;
    bool constant = false;
    int bandLog2 = 0;  // log2 of the rows per band
    std::vector<std::unique_ptr<uint8_t[]>> bands;
    size_t texelBytes = 0;             // bytes the bands hold
    std::unique_ptr<FaceTiles> tiles;  // set for a face stored in tiles

    // Makes room for the face's texels at the resolution, uninitialised, in bands of at most
    // bandBytes (whole rows, at least one).
    void allocate(Res r, int pixelSize, size_t bandBytes = kBandBytes);
    // Makes the face a constant one holding the pixel.
    void setConstant(Res r, const uint8_t* pixel, int pixelSize);
    void clear();

    int bandRows() const { return 1 << bandLog2; }
    const uint8_t* pixel(int u, int v, int pixelSize) const
    {
        return constant ? bands[0].get() : texel(u, v, pixelSize);
    }
    // A texel of a face that is not constant, for writing while the face is made.
    uint8_t* texel(int u, int v, int pixelSize) const
    {
        const size_t row = size_t(v) & ((size_t(1) << bandLog2) - 1);
        return bands[size_t(v) >> bandLog2].get() +
               (row * size_t(res.u()) + size_t(u)) * size_t(pixelSize);
    }
    // True when the texels of columns [u0, u1) and rows [v0, v1) can be read, decoding the
    // tiles they lie in first; false when one of those tiles is damaged.
    bool ready(int u0, int v0, int u1, int v1) const
    {
        return !tiles || tiles->allDecoded.load(std::memory_order_acquire) ||
               decodeTiles(u0, v0, u1, v1);
    }
    size_t memoryBytes() const
    {
        return texelBytes + bands.capacity() * sizeof(bands[0]) + (tiles ? tiles->memoryBytes() : 0);
    }

private:
    bool decodeTiles(int u0, int v0, int u1, int v1) const;
};

// A face and one of its resolutions in one word.
inline uint64_t faceKey(int faceid, Res res)
{
    return uint64_t(uint32_t(faceid)) << 16 | uint64_t(uint8_t(res.ulog2)) << 8 | uint8_t(res.vlog2);
}
// Never the key of a face.
constexpr uint64_t kNoFaceKey = ~uint64_t(0);

// A face held for reading, as PtexFile::getData hands it out: its texels stay valid and in the
// cache until the reference goes. Movable, not copyable; empty when the face could not be had.
class FaceRef {
public:
    FaceRef() = default;
    FaceRef(FaceRef&& other) noexcept { *this = std::move(other); }
    FaceRef& operator=(FaceRef&& other) noexcept;
    FaceRef(const FaceRef&) = delete;
    FaceRef& operator=(const FaceRef&) = delete;
    ~FaceRef() { release(); }

    explicit operator bool() const { return _data != nullptr; }
    const FaceData& operator*() const { return *_data; }
    const FaceData* operator->() const { return _data; }

private:
    friend class PtexFile;
    // A face in the cache, pinned by one count of pins.
    FaceRef(const FaceData* data, std::atomic<uint32_t>* pins) : _data(data), _pins(pins) {}
    void release();

    const FaceData* _data = nullptr;
    std::atomic<uint32_t>* _pins = nullptr;
};

// Where a file's bytes come from: an open file read at offsets, or bytes already in memory.
class PtexSource {
public:
    static std::unique_ptr<PtexSource> openFile(const char* path, std::string& error);
    explicit PtexSource(std::vector<uint8_t> bytes) : _memory(std::move(bytes)), _size(_memory.size()) {}
    ~PtexSource();
    PtexSource(const PtexSource&) = delete;
    PtexSource& operator=(const PtexSource&) = delete;

    uint64_t size() const { return _size; }
    // The n bytes at pos into out (resized); false when they lie outside the file or cannot be
    // read.
    bool read(uint64_t pos, uint64_t n, std::vector<uint8_t>& out) const;

private:
    PtexSource() = default;
    int _fd = -1;
    std::vector<uint8_t> _memory;
    uint64_t _size = 0;
};

class PtexFile {
public:
    // Decoded faces not in use are dropped, least recently used first, once the cache holds
    // more than this many bytes.
    static constexpr size_t kCacheBytes = 1 << 20;
    // What the filters of a file may hold between their look-ups, all together, so that the held
    // faces leave the cache within its size: shared evenly among the filters, and counted as a
    // whole, since a filter idle since it read under a larger share cannot let go of its faces.
    static constexpr size_t kHeldBytes = kCacheBytes;

    // Reads and checks the container's tables; false with a message when it is malformed.
    bool load(std::unique_ptr<PtexSource> source, std::string& error);

    int meshType() const { return _meshType; }
    DataType dataType() const { return _dataType; }
    int numChannels() const { return _numChannels; }
    int alphaChannel() const { return _alphaChannel; }
    int numFaces() const { return int(_faces.size()); }
    int pixelSize() const { return _pixelSize; }
    int uBorderMode() const { return _uBorderMode; }
    int vBorderMode() const { return _vBorderMode; }
    const FaceInfo& faceInfo(int faceid) const { return _faces[size_t(faceid)]; }
    const uint8_t* constData(int faceid) const { return &_constData[size_t(faceid) * _pixelSize]; }

    // The face at the resolution (not above its own); empty when its data cannot be read,
    // decoded or allocated. Thread-safe; the cache keeps a face while a caller holds it. A face
    // in the cache is found without a lock (see CacheEntry); only a miss takes the file's lock.
    FaceRef getData(int faceid, Res res);

    // Bytes of decoded face data in the cache now (for tests and benchmarks).
    size_t cachedBytes();
    // What the cache counts for a face it holds.
    static size_t entryBytes(const FaceData& data)
    {
        return sizeof(CacheEntry) + data.memoryBytes();
    }
    // Each filter's share of kHeldBytes.
    size_t heldShare() const { return _heldShare.load(std::memory_order_relaxed); }

private:
    struct Level {
        uint64_t offset = 0;          // file offset of the face data (after the level header)
        std::vector<uint32_t> sizes;  // encoded size of each face's data
        std::vector<uint64_t> starts; // file offset of each face's data
    };

    // A decoded face in the cache. Readers find it through its face's chain of entries (one per
    // resolution held) and pin it by adding one to pins (acquire); it holds a face while the
    // kHeld bit is set, and only the file's lock, by swapping exactly kHeld (no reader) for 0,
    // takes the face out again. So an entry is never freed while the file is open: one whose face
    // went is kept for the next face, and a reader that reached it late sees kHeld clear, or
    // another key, and lets go (a walk that strays into another face's chain only misses).
    struct CacheEntry {
        static constexpr uint32_t kHeld = 1u << 31;
        std::atomic<uint32_t> pins{0};
        std::atomic<bool> recent{false};  // read since the eviction sweep last passed it
        std::atomic<uint64_t> key{kNoFaceKey};
        std::atomic<CacheEntry*> next{nullptr};  // the face's next entry
        int face = -1;
        FaceData data;
    };
    // A look-up without the lock walks at most this many entries of a chain (a face holds
    // few resolutions); past them it takes the lock and walks the whole chain.
    static constexpr int kLockFreeWalk = 32;
    // A face read only to make a reduction from is kept in the cache when it takes at most this
    // many bytes.
    static constexpr size_t kKeptSourceBytes = kCacheBytes / 8;

    // Reads the zlib block of size bytes at pos and hands the inflatedSize bytes it must hold to
    // take in pieces, each a multiple of unit bytes; false when the block cannot be read, holds
    // another size, or take refuses a piece.
    bool readBlock(uint64_t pos, uint64_t size, uint64_t inflatedSize, size_t unit,
                   const std::function<bool(const uint8_t*, size_t)>& take);
    bool readBlock(uint64_t pos, uint64_t size, uint64_t inflatedSize, std::vector<uint8_t>& out);
    bool readLevels(uint64_t offset, uint64_t levelDataSize, const std::vector<uint8_t>& info,
                    std::string& error);
    FaceRef findCached(int faceid, Res res, int maxSteps);
    FaceRef getLocked(int faceid, Res res);
    std::unique_ptr<FaceData> makeFace(int faceid, Res res);
    std::unique_ptr<FaceData> readFace(const Level& level, size_t index, Res res);
    std::unique_ptr<FaceData> readHeld(int faceid, Res res, bool& final);
    int reductionMode(int faceid, Res res, Res& from) const;
    std::unique_ptr<FaceData> reduce(int faceid, Res res);
    bool decodeFace(const uint8_t* block, uint32_t size, int encoding, Res res,
                    FaceData& out) const;
    bool decodeRegion(const uint8_t* block, uint32_t size, int encoding, FaceData& face, int u0,
                      int v0, Res region) const;
    bool prepareTiles(std::vector<uint8_t> block, Res res, FaceData& out) const;
    friend struct FaceData;
    uint8_t decodeTile(const FaceData& face, size_t tile) const;
    FaceRef remember(int faceid, std::unique_ptr<FaceData> data);
    bool takeOut(CacheEntry* entry);
    void evict();
    friend class LastFace;
    // A filter's held faces come and go: the share is recomputed under the lock.
    void addHolder(int count);

    std::unique_ptr<PtexSource> _source;
    int _meshType = 0;
    DataType _dataType = dt_uint8;
    int _numChannels = 0, _alphaChannel = -1, _pixelSize = 0;
    int _uBorderMode = 0, _vBorderMode = 0;
    // Read at every look-up: beside the fields the look-ups read, away from what a miss writes.
    // Set under the lock.
    std::atomic<size_t> _heldShare{kHeldBytes};
    std::vector<FaceInfo> _faces;
    std::vector<uint8_t> _constData;
    std::vector<int> _reductionIds;  // each face's position in the reduced levels
    std::vector<Level> _levels;
    std::mutex _mutex;  // taken on a cache miss; guards what follows
    std::unique_ptr<std::atomic<CacheEntry*>[]> _chains;  // per face: its first entry
    std::vector<std::unique_ptr<CacheEntry>> _entries;   // every entry, in sweep order
    std::vector<CacheEntry*> _spare;                     // entries holding no face
    size_t _sweep = 0;                                   // the eviction sweep's position
    size_t _cachedBytes = 0;
    int _holders = 0;  // filters holding faces
    // What the filters hold between look-ups, all together: changed as a look-up ends, and only
    // when it changed what its filter holds.
    std::atomic<size_t> _heldTotal{0};
};

// The faces a filter read lately (up to kKept, at any resolution), kept pinned between its
// look-ups, so that reading them again touches nothing shared and the cache cannot drop them: a
// footprint that moves between the levels of a face, and a kernel that reaches the neighbours,
// find their faces here. Asking for another face lets the one read longest ago go first. What
// the filters of a file hold between look-ups stays within the cache's size: once a look-up is
// done (settle) its filter lets go of the faces beyond its share of PtexFile::kHeldBytes, the
// largest first, counts what it keeps in the file's total, and while that total is past
// kHeldBytes lets go of more of its own, down to none: only a filter's own thread touches its
// faces, so the filters that are idle keep theirs. A look-up pins what it reads until then,
// whatever its size. One per filter (a filter is not reentrant), released before the file.
class LastFace {
public:
    static constexpr int kKept = 16;
    explicit LastFace(PtexFile& file);
    ~LastFace();
    LastFace(const LastFace&) = delete;
    LastFace& operator=(const LastFace&) = delete;

    const FaceData* get(int faceid, Res res)
    {
        const uint64_t key = faceKey(faceid, res);
        if (_keys[_last] == key)
            return _data[_last];
        // A kernel that reaches a neighbour goes back and forth between two faces.
        if (_keys[_previous] == key)
            return take(_previous);
        return find(faceid, res, key);
    }
    // Ends a look-up: the faces it read stay held while they fit in the filter's share and in
    // what the file's filters may hold together.
    void settle()
    {
        if (_settleBytes > _file.heldShare())
            rebalance();
    }

private:
    static constexpr int kHints = 32;
    // Where a key was last seen is hinted at by a few of its bits, mixed.
    static int hintOf(uint64_t key) { return int(uint32_t(key ^ key >> 13) * 0x9E3779B1u >> 27); }
    const FaceData* find(int faceid, Res res, uint64_t key);
    // The face held at the place, now the last one read.
    const FaceData* take(int place)
    {
        _previous = _last;
        _used[place] = ++_clock;
        _last = place;
        return _data[place];
    }
    void drop(int place);
    void trimTo(size_t limit);
    void rebalance();
    size_t countHeld();

    PtexFile& _file;
    // The faces held, by place: the keys side by side, so that a search reads two cache lines.
    uint64_t _keys[kKept];
    const FaceData* _data[kKept] = {};
    uint32_t _used[kKept] = {};  // the clock when each was last read; 0 for an empty place
    size_t _bytes[kKept] = {};   // what the cache counts for each
    size_t _heldBytes = 0;       // their sum
    FaceRef _refs[kKept];
    int _last = 0, _previous = 0;
    uint32_t _clock = 0;
    // Per hint, the place a key with that hint was last found or put (checked against its key).
    uint8_t _hints[kHints] = {};
    size_t _countedBytes = 0;  // what the file's total counts for this filter
    // What settle weighs against the share, so that a look-up that changed nothing costs it one
    // test: the bytes held, or more than any share once a look-up changed what is held.
    size_t _settleBytes = 0;
};

}  // namespace quilptex
