// A per-face texture file, checked when opened: header, face info, constant data and the levels'
// face tables stay in memory; face data is read from the file and inflated (or missing
// reductions made) on request, a tiled face one tile at a time, and the decoded faces are kept
// in a cache of bounded size, so memory grows with the file's faces only by their tables (see
// PtexFile::tableBytesPerFace), not by their data.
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

#include "platform/os/ProcessBarrier.h"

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
    // Frees the texels. The band list keeps its room until a face is moved in, so that a batch
    // of freed faces hands the allocator only their texels, not a small block each as well.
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

class LastFace;

class PtexFile {
public:
    // Decoded faces are dropped once those in the cache take more than this many bytes: first
    // those that no filter keeps, then those the filters read longest ago (see LastFace).
    static constexpr size_t kCacheBytes = 1 << 20;
    // Dropped faces are freed together, once those dropped since the last free take this many
    // bytes: freeing passes a barrier that interrupts every running thread of the process, once
    // for the batch. So the cache holds at most its size, the face it made last, what running
    // look-ups claim and less than this.
    static constexpr size_t kDropBatchBytes = kCacheBytes / 8;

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

    // Bytes of decoded face data in the cache now, dropped faces not yet freed included (for
    // tests and benchmarks).
    size_t cachedBytes();
    // Heavy barriers the cache passed to free dropped faces, and faces it made, so far (for tests
    // and benchmarks).
    size_t heavyBarriers();
    uint32_t facesMade() const { return _clock.load(std::memory_order_relaxed); }
    // Entries the cache made so far, each kept until the file is closed (for tests).
    size_t cacheEntries();
    // What the cache counts for a face it holds.
    static size_t entryBytes(const FaceData& data)
    {
        return sizeof(CacheEntry) + data.memoryBytes();
    }

    // What an open file holds beyond what its cache counts (64-bit Linux, the C library's
    // allocator). Per face of the file, its tables: tableBytesPerFace, 47 bytes for 3-byte
    // pixels and one level, plus kLevelBytesPerFace for each reduced level that holds the face.
    // Per entry the cache made, at most uncountedEntryBytes: the entry's slots in the cache's
    // lists (room for twice the entries), the allocator's header and rounding of the entry, its
    // band list and its blocks (under kBlockOverhead each), and once its face is freed the entry
    // itself and its band list, kept for the next face. Entries stay until the file is closed;
    // one is made only when every other holds a face, so there are at most as many as the faces
    // and resolutions the cache held at once (its size and the drop batch over the smallest
    // entry it counts). A file of 128 x 128 faces of 2 x 2 RGB uint8 texels, every face read
    // twice: 47 bytes per face of tables and 10,923 entries of at most 232 bytes (107 measured),
    // so at most 202 bytes per face (118 measured, 1.94 MB) beside the 1.18 MB the cache counts.
    static constexpr size_t kLevelBytesPerFace = sizeof(uint32_t) + sizeof(uint64_t);
    static constexpr size_t kBlockOverhead = 32;
    static constexpr size_t tableBytesPerFace(int pixelSize)
    {
        return sizeof(FaceInfo) + size_t(pixelSize) + sizeof(int) + sizeof(std::atomic<CacheEntry*>) +
               kLevelBytesPerFace;
    }
    // For an entry whose largest face held bands blocks of texels, tiled or not.
    static constexpr size_t uncountedEntryBytes(size_t bands, bool tiled)
    {
        const size_t listSlots = 2 * (4 * sizeof(CacheEntry*) + sizeof(uint32_t));
        const size_t blocksHeld = (2 + bands + (tiled ? 5 : 0)) * kBlockOverhead;
        const size_t freed = sizeof(CacheEntry) + bands * sizeof(std::unique_ptr<uint8_t[]>) + 2 * kBlockOverhead;
        return listSlots + std::max(blocksHeld, freed);
    }

private:
    struct Level {
        uint64_t offset = 0;          // file offset of the face data (after the level header)
        std::vector<uint32_t> sizes;  // encoded size of each face's data
        std::vector<uint64_t> starts; // file offset of each face's data
    };

    // A decoded face in the cache. Readers find it without the lock through its face's chain of
    // entries (one per resolution held), then claim it as a LastFace does; only the file's lock
    // changes an entry. An entry is never freed while the file is open: one whose face went is
    // kept for the next face, and a reader that reached it late sees another key and lets go (a
    // walk that strays into another face's chain only misses).
    struct CacheEntry {
        enum class State : uint8_t { spare, cached, dropped };
        // The face and resolution held, stored (release) once the data is in place; kNoFaceKey
        // from the moment the entry is dropped.
        std::atomic<uint64_t> key{kNoFaceKey};
        std::atomic<CacheEntry*> next{nullptr};  // the face's next entry
        // The rest under the lock.
        int face = -1;
        uint32_t index = 0;  // in _entries
        State state = State::spare;
        size_t bytes = 0;  // entryBytes of the face held, counted as it came in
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
    friend class LastFace;
    // The face at the resolution (not above its own), claimed for the reader at the place; null
    // when its data cannot be read, decoded or allocated. A face in the cache is found without
    // the lock; only a miss takes it.
    CacheEntry* fetch(int faceid, Res res, LastFace& reader, int place);
    CacheEntry* findCached(int faceid, Res res, int maxSteps);
    CacheEntry* getLocked(int faceid, Res res);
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
    CacheEntry* remember(int faceid, std::unique_ptr<FaceData> data);
    void evict(const CacheEntry* keep);
    bool keptByReader(const CacheEntry* entry) const;
    uint32_t protectRecentFaces(const CacheEntry* keep);
    void drop(CacheEntry* entry);
    bool readBy(const CacheEntry* entry) const;
    void freeUnread();
    void freeUnclaimed(std::vector<CacheEntry*>& entries);
    void addReader(LastFace* reader);
    void removeReader(LastFace* reader);

    std::unique_ptr<PtexSource> _source;
    int _meshType = 0;
    DataType _dataType = dt_uint8;
    int _numChannels = 0, _alphaChannel = -1, _pixelSize = 0;
    int _uBorderMode = 0, _vBorderMode = 0;
    std::vector<FaceInfo> _faces;
    std::vector<uint8_t> _constData;
    std::vector<int> _reductionIds;  // each face's position in the reduced levels
    std::vector<Level> _levels;
    // Pairs a reader's claim (light) with the eviction's check of what readers claimed (heavy).
    const QUtils::os::ProcessBarrier _barrier;
    std::unique_ptr<std::atomic<CacheEntry*>[]> _chains;  // per face: its first entry
    // Counts the faces made; a look-up stamps the faces it reads with it. Written under the lock,
    // only by a miss, which writes the cache anyway.
    std::atomic<uint32_t> _clock{0};
    // Taken on a cache miss; guards what follows. On a cache line of its own with what a miss
    // writes, away from the fields above, which every look-up reads.
    alignas(64) std::mutex _mutex;
    std::vector<std::unique_ptr<CacheEntry>> _entries;   // every entry, in sweep order
    std::vector<CacheEntry*> _spare;                     // entries holding no face
    // Entries out of the chains whose faces a running look-up may still read: those dropped since
    // the last heavy barrier, and those a look-up claimed when it was passed, freed once none
    // does. Room for every entry is kept in both, so dropping never allocates.
    std::vector<CacheEntry*> _dropped, _claimed;
    size_t _droppedBytes = 0;   // of the faces in _dropped
    size_t _unfreedBytes = 0;   // of the faces in _dropped and _claimed
    size_t _heavyBarriers = 0;
    std::vector<LastFace*> _readers;  // the filters, whose claims and kept faces the eviction reads
    size_t _sweep = 0;                // the eviction sweep's position
    size_t _cachedBytes = 0;  // dropped faces not yet freed included
    // Per entry, the pass of protectRecentFaces that last found it among the recent faces the
    // filters keep; the passes so far. Beside the entries, so that marking them writes nothing
    // look-ups read.
    std::vector<uint32_t> _protectedIn;
    uint32_t _evictions = 0;
    // The faces the filters keep, each with when it was read, gathered by an eviction; room for
    // every filter's places is kept.
    std::vector<std::pair<uint32_t, CacheEntry*>> _kept;
};

// The faces a filter read lately, in the order it read them (up to kKept): those its running
// look-up claimed, and those the cache should count as read lately. A look-up claims a face the
// first time it reads it (or again after reading kKept others), in the filter's own published
// state: a store, the light barrier, and a check that the cache still holds the face. The cache
// frees no face that a running look-up claimed, and settle ends the claims, so a look-up writes
// nothing that another look-up writes. Between look-ups the faces are kept, not held: the cache
// may drop them. It drops the faces the filters keep last, and of those keeps the ones read
// latest that fit in its size together: a working set a little larger than the cache stays in
// it (a miss drops only faces nobody keeps), while what idle filters keep gives way to the faces
// that running look-ups read. So the cache holds at most its size, the face it made last, what
// the running look-ups read and the dropped faces waiting to be freed together (less than
// PtexFile::kDropBatchBytes). One per filter (a filter is not reentrant); it holds a share
// of the file, which it leaves on destruction, so the file outlives it.
class LastFace {
public:
    static constexpr int kKept = 16;
    explicit LastFace(std::shared_ptr<PtexFile> file);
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
        // Most look-ups start on the face the last one ended on.
        if (_keys[_resume] == key && reclaim(_resume, key))
            return take(_resume);
        return find(faceid, res, key);
    }
    // Ends a look-up: the cache may drop the faces it read from now on.
    void settle()
    {
        if (_claims != 0) {
            _claims = 0;
            _published.store(0, std::memory_order_release);
        }
        _resume = _last;
        _last = _previous = kNoPlace;
    }

private:
    friend class PtexFile;
    using CacheEntry = PtexFile::CacheEntry;
    // A place that never holds a face: the last and previous places between look-ups.
    static constexpr int kNoPlace = kKept;
    static constexpr int kHints = 256;
    // Where a key was last put is hinted at by a few of its bits, mixed.
    static int hintOf(uint64_t key) { return int(uint32_t(key ^ key >> 13) * 0x9E3779B1u >> 24); }
    const FaceData* find(int faceid, Res res, uint64_t key);
    // The face claimed at the place, now the last one read.
    const FaceData* take(int place)
    {
        _previous = _last;
        _last = place;
        return _data[place];
    }
    // Publishes that the running look-up reads the entry from the place on; then, unless the
    // lock is held, checks that the cache did not drop it meanwhile (false, and unclaimed, when
    // it did).
    bool claim(int place, CacheEntry* entry, uint64_t key, bool locked);
    // The same for the entry the place holds.
    bool reclaim(int place, uint64_t key)
    {
        publish(place);
        _file._barrier.light();
        if (_entries[place].load(std::memory_order_relaxed)->key.load(std::memory_order_acquire) == key)
            return true;
        forget(place);
        return false;
    }
    void publish(int place)
    {
        _stamps[place].store(_file._clock.load(std::memory_order_relaxed), std::memory_order_relaxed);
        _claims |= 1u << place;
        _published.store(_claims, std::memory_order_release);
    }
    void forget(int place);

    const std::shared_ptr<PtexFile> _share;
    PtexFile& _file;
    // The faces claimed, by place; the extra place holds none.
    uint64_t _keys[kKept + 1];
    const FaceData* _data[kKept + 1] = {};
    int _last = kNoPlace, _previous = kNoPlace;
    int _resume = kNoPlace;  // the place the last look-up ended on
    int _next = 0;         // the place the next face read goes to
    // Per hint, the place a key with that hint went to last (checked against its key).
    uint8_t _hints[kHints] = {};
    uint32_t _claims = 0;  // the places the running look-up claimed, one bit each
    // What the cache reads, under its lock, while it evicts: the entry each place holds, when it
    // was claimed (the file's clock then) and the places claimed. Written by the filter alone.
    std::atomic<CacheEntry*> _entries[kKept];
    std::atomic<uint32_t> _stamps[kKept];
    std::atomic<uint32_t> _published{0};
};

}  // namespace quilptex
