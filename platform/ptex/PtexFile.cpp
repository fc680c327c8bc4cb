#include "platform/ptex/PtexFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <mutex>
#include <utility>

namespace quilptex {

namespace {

constexpr uint32_t kMagic = 0x78657450;  // "Ptex"
constexpr size_t kHeaderSize = 64;
constexpr size_t kFaceInfoSize = 20;
constexpr size_t kLevelInfoSize = 16;
constexpr int kMaxChannels = 64;
constexpr int kMaxLevels = 2 * kMaxResLog2 + 2;
// zlib cannot expand data by more than about 1032:1; anything claiming more is corrupt, so no
// buffer is ever sized from an unchecked count.
constexpr uint64_t kMaxInflateRatio = 1040;

template <typename T> T readLE(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool plausibleInflate(uint64_t compressed, uint64_t inflated)
{
    return inflated <= compressed * kMaxInflateRatio + 64;
}

// Bytes inflated at a time: what a block holds is taken in pieces of this size, so nothing is
// allocated for what its header claims before the data shows it.
constexpr size_t kInflatePiece = 64 << 10;

// A zlib block inflated piece by piece.
class InflateStream {
public:
    InflateStream(const uint8_t* src, uint64_t size)
    {
        _ok = size <= UINT32_MAX && inflateInit(&_zs) == Z_OK;
        _zs.next_in = const_cast<uint8_t*>(src);
        _zs.avail_in = uInt(size);
    }
    ~InflateStream()
    {
        if (_ok)
            inflateEnd(&_zs);
    }
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;

    // The next n bytes (n below 4 GiB); false when the stream ends before them or is damaged.
    bool read(uint8_t* dst, size_t n)
    {
        if (!_ok || n == 0)
            return _ok;
        _zs.next_out = dst;
        _zs.avail_out = uInt(n);
        _rc = inflate(&_zs, Z_NO_FLUSH);
        return (_rc == Z_OK || _rc == Z_STREAM_END) && _zs.avail_out == 0;
    }
    // True when the stream ends where reading stopped.
    bool atEnd()
    {
        if (!_ok || _rc == Z_STREAM_END)
            return _ok;
        uint8_t spare;
        _zs.next_out = &spare;
        _zs.avail_out = 1;
        _rc = inflate(&_zs, Z_FINISH);
        return _rc == Z_STREAM_END && _zs.avail_out == 1;
    }

private:
    z_stream _zs{};
    int _rc = Z_OK;
    bool _ok = false;
};

// Inflates the block, which must hold exactly outSize bytes, handing them to take in pieces of
// at most kInflatePiece bytes, each a multiple of unit; false when the block holds another size
// or take refuses a piece.
template <typename Take>
bool inflatePieces(const uint8_t* src, uint64_t size, uint64_t outSize, size_t unit, Take&& take)
{
    if (!plausibleInflate(size, outSize))
        return false;
    InflateStream stream(src, size);
    const size_t piece = std::max(unit, kInflatePiece / unit * unit);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(std::min<uint64_t>(piece, outSize)) + 1]);
    for (uint64_t done = 0; done < outSize;) {
        const size_t n = size_t(std::min<uint64_t>(piece, outSize - done));
        if (!stream.read(buffer.get(), n) || !take(buffer.get(), n))
            return false;
        done += n;
    }
    return stream.atEnd();
}

// A take for inflatePieces that appends each piece to out.
auto appendTo(std::vector<uint8_t>& out)
{
    return [&out](const uint8_t* piece, size_t n) {
        out.insert(out.end(), piece, piece + n);
        return true;
    };
}

// A table block (face info, constant data, level headers) holds what it inflates to and zlib's
// framing: anything much larger is not read, so a damaged size cannot make the reader hold the
// rest of the file.
bool plausibleTableBlock(uint64_t compressed, uint64_t inflated)
{
    return compressed <= inflated + inflated / 8 + 1024;
}

// Reduction order: faces stably sorted by their smaller log2 resolution, largest first; a
// constant face counts as 1.
std::vector<int> reductionIds(const std::vector<FaceInfo>& faces)
{
    std::vector<int> order(faces.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    auto key = [&](int f) {
        const FaceInfo& fi = faces[size_t(f)];
        return fi.isConstant() ? 1 : std::min(fi.res.ulog2, fi.res.vlog2);
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) > key(b); });
    std::vector<int> ids(faces.size());
    for (size_t i = 0; i < order.size(); ++i)
        ids[size_t(order[i])] = int(i);
    return ids;
}

// Reads one 20-byte face record; the reason it is malformed, or null.
const char* parseFaceInfo(const uint8_t* r, uint32_t nfaces, bool triangles, FaceInfo& fi)
{
    fi.res = Res(int8_t(r[0]), int8_t(r[1]));
    fi.adjedges = r[2];
    fi.flags = r[3];
    for (int e = 0; e < 4; ++e) {
        fi.adjfaces[e] = readLE<int32_t>(r + 4 + 4 * e);
        if (fi.adjfaces[e] < -1 || fi.adjfaces[e] >= int64_t(nfaces))
            return "bad adjacent face";
    }
    if (fi.res.ulog2 < 0 || fi.res.vlog2 < 0 || fi.res.ulog2 > kMaxResLog2 ||
        fi.res.vlog2 > kMaxResLog2)
        return "bad face resolution";
    if (triangles && (fi.res.ulog2 != fi.res.vlog2 || fi.isSubface()))
        return "bad triangle face";
    return nullptr;
}

}  // namespace

uint16_t floatToHalf(float f)
{
    // Nearest, ties away from zero (as the files' writer rounds its reductions).
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    uint16_t sign = uint16_t((bits >> 16) & 0x8000);
    uint32_t absBits = bits & 0x7fffffff;
    if (absBits >= 0x7f800000)  // inf or nan
        return uint16_t(sign | 0x7c00 | (absBits > 0x7f800000 ? 0x200 : 0));
    if (absBits >= 0x477ff000)  // rounds above the largest half
        return uint16_t(sign | 0x7c00);
    if (absBits < 0x38800000) {  // subnormal or zero half
        if (absBits < 0x33000000)
            return sign;
        uint32_t man = (absBits & 0x7fffff) | 0x800000;
        int shift = 126 - int(absBits >> 23);
        uint32_t half = man >> (shift + 1);
        uint32_t rest = man & ((1u << (shift + 1)) - 1), mid = 1u << shift;
        if (rest >= mid)
            ++half;
        return uint16_t(sign | half);
    }
    uint32_t half = ((absBits >> 13) - ((127 - 15) << 10));
    uint32_t rest = absBits & 0x1fff;
    if (rest >= 0x1000)
        ++half;
    return uint16_t(sign | half);
}

void convertToFloat(float* dst, const void* src, DataType dt, int n)
{
    switch (dt) {
    case dt_uint8:
        for (int i = 0; i < n; ++i)
            dst[i] = float(static_cast<const uint8_t*>(src)[i]) * (1.0f / 255.0f);
        break;
    case dt_uint16:
        for (int i = 0; i < n; ++i)
            dst[i] = float(readLE<uint16_t>(static_cast<const uint8_t*>(src) + 2 * i)) *
                     (1.0f / 65535.0f);
        break;
    case dt_half:
        for (int i = 0; i < n; ++i)
            dst[i] = halfToFloat(readLE<uint16_t>(static_cast<const uint8_t*>(src) + 2 * i));
        break;
    case dt_float:
        std::memcpy(dst, src, size_t(n) * 4);
        break;
    }
}

PtexSource::~PtexSource()
{
    if (_fd >= 0)
        ::close(_fd);
}

std::unique_ptr<PtexSource> PtexSource::openFile(const char* path, std::string& error)
{
    std::unique_ptr<PtexSource> source(new PtexSource);
    source->_fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (source->_fd < 0 || ::fstat(source->_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = std::string("cannot open ") + path;
        return nullptr;
    }
    source->_size = uint64_t(st.st_size);
    return source;
}

bool PtexSource::read(uint64_t pos, uint64_t n, std::vector<uint8_t>& out) const
{
    if (pos > _size || n > _size - pos)
        return false;
    out.resize(size_t(n));
    if (_fd < 0) {
        if (n)  // an empty vector may have no storage to copy into
            std::memcpy(out.data(), _memory.data() + pos, size_t(n));
        return true;
    }
    for (uint64_t done = 0; done < n;) {
        ssize_t got = ::pread(_fd, out.data() + done, size_t(n - done), off_t(pos + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += uint64_t(got);
    }
    return true;
}

bool PtexFile::readBlock(uint64_t pos, uint64_t size, uint64_t inflatedSize, size_t unit,
                         const std::function<bool(const uint8_t*, size_t)>& take)
{
    std::vector<uint8_t> packed;
    return plausibleTableBlock(size, inflatedSize) && _source->read(pos, size, packed) &&
           inflatePieces(packed.data(), size, inflatedSize, unit, take);
}

bool PtexFile::readBlock(uint64_t pos, uint64_t size, uint64_t inflatedSize, std::vector<uint8_t>& out)
{
    out.clear();
    return readBlock(pos, size, inflatedSize, 1, appendTo(out));
}

bool PtexFile::load(std::unique_ptr<PtexSource> source, std::string& error)
{
    _source = std::move(source);
    auto fail = [&](const char* what) {
        error = what;
        return false;
    };
    std::vector<uint8_t> header;
    if (!_source->read(0, kHeaderSize, header) || readLE<uint32_t>(header.data()) != kMagic)
        return fail("not a Ptex file");
    const uint8_t* h = header.data();
    if (readLE<uint32_t>(h + 4) != 1)
        return fail("unsupported Ptex file version");
    uint32_t meshType = readLE<uint32_t>(h + 8), dataType = readLE<uint32_t>(h + 12);
    int32_t alpha = readLE<int32_t>(h + 16);
    int nchan = readLE<uint16_t>(h + 20), nlevels = readLE<uint16_t>(h + 22);
    uint32_t nfaces = readLE<uint32_t>(h + 24);
    uint64_t extSize = readLE<uint32_t>(h + 28), faceInfoSize = readLE<uint32_t>(h + 32);
    uint64_t constSize = readLE<uint32_t>(h + 36), levelInfoSize = readLE<uint32_t>(h + 40);
    uint64_t levelDataSize = readLE<uint64_t>(h + 48);
    if (meshType > 1 || dataType > 3)
        return fail("bad mesh or data type");
    if (nchan < 1 || nchan > kMaxChannels || alpha < -1 || alpha >= nchan)
        return fail("bad channel count or alpha channel");
    if (nlevels < 1 || nlevels > kMaxLevels || levelInfoSize != uint64_t(nlevels) * kLevelInfoSize)
        return fail("bad level count");
    if (nfaces < 1 || uint64_t(nfaces) * kFaceInfoSize > faceInfoSize * kMaxInflateRatio)
        return fail("bad face count");
    const uint64_t fileSize = _source->size();
    uint64_t end = kHeaderSize + extSize + faceInfoSize + constSize + levelInfoSize;
    if (levelDataSize > fileSize || end > fileSize - levelDataSize)
        return fail("file truncated");
    _meshType = int(meshType);
    _dataType = DataType(dataType);
    _numChannels = nchan;
    _alphaChannel = alpha;
    _pixelSize = nchan * dataSize(_dataType);
    std::vector<uint8_t> ext;
    if (extSize >= 6) {
        if (!_source->read(kHeaderSize, 6, ext))
            return fail("file truncated");
        _uBorderMode = readLE<uint16_t>(ext.data());
        _vBorderMode = readLE<uint16_t>(ext.data() + 4);
    }
    if (_uBorderMode > 2 || _vBorderMode > 2)
        return fail("bad border mode");

    uint64_t pos = kHeaderSize + extSize;
    // The records are taken as they inflate: the table grows with what the block holds.
    const char* badRecord = nullptr;
    auto takeRecords = [&](const uint8_t* piece, size_t n) {
        for (size_t at = 0; at < n && !badRecord; at += kFaceInfoSize) {
            _faces.emplace_back();
            badRecord = parseFaceInfo(piece + at, nfaces, meshType == 0, _faces.back());
        }
        return !badRecord;
    };
    if (!readBlock(pos, faceInfoSize, uint64_t(nfaces) * kFaceInfoSize, kFaceInfoSize, takeRecords))
        return fail(badRecord ? badRecord : "bad face info block");
    pos += faceInfoSize;
    if (!readBlock(pos, constSize, uint64_t(nfaces) * _pixelSize, _constData))
        return fail("bad constant data block");
    pos += constSize;
    std::vector<uint8_t> levelInfo;
    if (!_source->read(pos, levelInfoSize, levelInfo))
        return fail("file truncated");
    pos += levelInfoSize;
    // The tables grew with what the blocks held; they keep only that while the file is open.
    _faces.shrink_to_fit();
    _constData.shrink_to_fit();
    _reductionIds = reductionIds(_faces);
    if (!readLevels(pos, levelDataSize, levelInfo, error))
        return false;
    _chains.reset(new std::atomic<CacheEntry*>[nfaces]());
    return true;
}

bool PtexFile::readLevels(uint64_t pos, uint64_t levelDataSize, const std::vector<uint8_t>& info,
                          std::string& error)
{
    uint64_t end = pos + levelDataSize;
    size_t nlevels = info.size() / kLevelInfoSize;
    _levels.resize(nlevels);
    for (size_t l = 0; l < nlevels; ++l) {
        const uint8_t* r = info.data() + l * kLevelInfoSize;
        uint64_t size = readLE<uint64_t>(r);
        uint64_t headerSize = readLE<uint32_t>(r + 8);
        uint64_t count = readLE<uint32_t>(r + 12);
        if (size > end - pos || headerSize > size || count > _faces.size() ||
            (l == 0 && count != _faces.size())) {
            error = "bad level info";
            return false;
        }
        std::vector<uint8_t> headers;
        if (!readBlock(pos, headerSize, count * 4, headers)) {
            error = "bad level header block";
            return false;
        }
        Level& level = _levels[l];
        level.sizes.resize(count);
        level.starts.resize(count);
        uint64_t facePos = pos + headerSize, levelEnd = pos + size;
        for (size_t i = 0; i < count; ++i) {
            uint32_t h = readLE<uint32_t>(headers.data() + 4 * i);
            level.sizes[i] = h;  // encoding in the top two bits
            level.starts[i] = facePos;
            uint64_t faceSize = h & 0x3fffffff;
            if (faceSize > levelEnd - facePos) {
                error = "bad face data size";
                return false;
            }
            facePos += faceSize;
        }
        pos = levelEnd;
    }
    return true;
}

void FaceData::allocate(Res r, int pixelSize, size_t bandBytes)
{
    res = r;
    constant = false;
    const size_t rowBytes = size_t(r.u()) * size_t(pixelSize);
    bandLog2 = 0;
    while (bandLog2 < r.vlog2 && (rowBytes << (bandLog2 + 1)) <= bandBytes)
        ++bandLog2;
    const size_t bandSize = rowBytes << bandLog2;
    bands.clear();
    bands.reserve(size_t(r.v()) >> bandLog2);
    texelBytes = 0;
    for (int b = 0; b < r.v() >> bandLog2; ++b) {
        bands.emplace_back(new uint8_t[bandSize]);
        texelBytes += bandSize;
    }
}

void FaceData::setConstant(Res r, const uint8_t* pixel, int pixelSize)
{
    res = r;
    constant = true;
    bandLog2 = 0;
    bands.clear();
    bands.emplace_back(new uint8_t[size_t(pixelSize)]);
    std::memcpy(bands[0].get(), pixel, size_t(pixelSize));
    texelBytes = size_t(pixelSize);
}

void FaceData::clear()
{
    bands.clear();
    texelBytes = 0;
    tiles.reset();
}

LastFace::LastFace(std::shared_ptr<PtexFile> file) : _share(std::move(file)), _file(*_share)
{
    std::fill(std::begin(_keys), std::end(_keys), kNoFaceKey);
    for (int place = 0; place < kKept; ++place) {
        _entries[place].store(nullptr, std::memory_order_relaxed);
        _stamps[place].store(0, std::memory_order_relaxed);
    }
    _file.addReader(this);
}

LastFace::~LastFace()
{
    settle();
    _file.removeReader(this);
}

// A face kept from an earlier look-up is claimed again where it is; another face goes to the next
// place in turn, found through the cache's chains, which take about as long to walk as a search
// of the places would.
const FaceData* LastFace::find(int faceid, Res res, uint64_t key)
{
    uint8_t& hint = _hints[hintOf(key)];
    const int kept = hint;
    if (_keys[kept] == key && ((_claims >> kept & 1) || reclaim(kept, key)))
        return take(kept);
    const int place = _next;
    _next = (_next + 1) % kKept;
    forget(place);
    if (CacheEntry* entry = _file.fetch(faceid, res, *this, place)) {
        _keys[place] = key;
        _data[place] = &entry->data;
    }  // a face that could not be had is asked for again next time
    hint = uint8_t(place);
    return take(place);
}

bool LastFace::claim(int place, CacheEntry* entry, uint64_t key, bool locked)
{
    _entries[place].store(entry, std::memory_order_relaxed);
    if (locked) {  // the cache drops entries under the lock only, and sees this claim when it does
        publish(place);
        return true;
    }
    return reclaim(place, key);
}



// Empties the place, ending its claim. The look-up may have read its face: it reads a face only
// until its next get.
void LastFace::forget(int place)
{
    if (_claims >> place & 1) {
        _claims &= ~(1u << place);
        _published.store(_claims, std::memory_order_release);
    }
    _keys[place] = kNoFaceKey;
    _data[place] = nullptr;
    _entries[place].store(nullptr, std::memory_order_relaxed);
    if (_last == place)
        _last = kNoPlace;
    if (_previous == place)
        _previous = kNoPlace;
    if (_resume == place)
        _resume = kNoPlace;
}

void PtexFile::addReader(LastFace* reader)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _kept.reserve((_readers.size() + 1) * LastFace::kKept);
    _readers.push_back(reader);
}

void PtexFile::removeReader(LastFace* reader)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _readers.erase(std::find(_readers.begin(), _readers.end(), reader));
}

PtexFile::CacheEntry* PtexFile::fetch(int faceid, Res res, LastFace& reader, int place)
{
    if (faceid < 0 || faceid >= numFaces())
        return nullptr;
    const uint64_t key = faceKey(faceid, res);
    if (CacheEntry* hit = findCached(faceid, res, kLockFreeWalk))
        if (reader.claim(place, hit, key, false))
            return hit;
    std::lock_guard<std::mutex> lock(_mutex);
    try {
        CacheEntry* entry = getLocked(faceid, res);
        if (entry)
            reader.claim(place, entry, key, true);
        return entry;
    } catch (...) {
        // A face that does not fit in memory now (std::bad_alloc, or the text of a plug-in's
        // allocation report): the lookup fails.
        return nullptr;
    }
}

size_t PtexFile::cachedBytes()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _cachedBytes;
}

size_t PtexFile::cacheEntries()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _entries.size();
}

size_t PtexFile::heavyBarriers()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _heavyBarriers;
}

// The face's entry at the resolution; null when the first maxSteps entries of the face's chain
// do not hold it. Without the lock the entry may be dropped at any time: a reader claims it
// before reading its data.
PtexFile::CacheEntry* PtexFile::findCached(int faceid, Res res, int maxSteps)
{
    const uint64_t key = faceKey(faceid, res);
    CacheEntry* entry = _chains[size_t(faceid)].load(std::memory_order_acquire);
    for (int step = 0; entry && step < maxSteps; ++step) {
        if (entry->key.load(std::memory_order_relaxed) == key)
            return entry;
        entry = entry->next.load(std::memory_order_acquire);
    }
    return nullptr;
}

PtexFile::CacheEntry* PtexFile::getLocked(int faceid, Res res)
{
    const FaceInfo& fi = _faces[size_t(faceid)];
    if (res.ulog2 < 0 || res.vlog2 < 0 || res.ulog2 > fi.res.ulog2 || res.vlog2 > fi.res.vlog2)
        return nullptr;
    // Made while this thread waited for the lock, or beyond the walk without it.
    if (CacheEntry* hit = findCached(faceid, res, INT32_MAX))
        return hit;
    std::unique_ptr<FaceData> data = makeFace(faceid, res);
    return data ? remember(faceid, std::move(data)) : nullptr;
}

std::unique_ptr<FaceData> PtexFile::makeFace(int faceid, Res res)
{
    bool final = false;
    std::unique_ptr<FaceData> data = readHeld(faceid, res, final);
    return data || final ? std::move(data) : reduce(faceid, res);
}

// The face at the resolution as the file holds it: constant, at its own resolution or as a
// stored reduction. Null when the file does not hold it there, or cannot read it; final tells
// whether a reduction must not be tried in its place.
std::unique_ptr<FaceData> PtexFile::readHeld(int faceid, Res res, bool& final)
{
    const FaceInfo& fi = _faces[size_t(faceid)];
    const int redu = fi.res.ulog2 - res.ulog2, redv = fi.res.vlog2 - res.vlog2;
    final = true;
    if (fi.isConstant() || (res.ulog2 == 0 && res.vlog2 == 0)) {
        auto data = std::make_unique<FaceData>();
        data->setConstant(res, constData(faceid), _pixelSize);
        return data;
    }
    if (redu == 0 && redv == 0)
        return readFace(_levels[0], size_t(faceid), res);
    final = false;
    if (redu == redv && !fi.hasEdits() && size_t(redu) < _levels.size() &&
        size_t(_reductionIds[size_t(faceid)]) < _levels[size_t(redu)].sizes.size())
        return readFace(_levels[size_t(redu)], size_t(_reductionIds[size_t(faceid)]), res);
    return nullptr;
}

// Puts a decoded face at the head of its face's chain (lock held), then trims the cache, keeping
// the new face.
PtexFile::CacheEntry* PtexFile::remember(int faceid, std::unique_ptr<FaceData> data)
{
    if (_spare.empty()) {
        // Room for every entry in the lists first, so that dropping and freeing never allocate;
        // made twice as large at a time, so that the lists do not move at every new entry.
        if (_spare.capacity() < _entries.size() + 1) {
            const size_t room = std::max<size_t>(2 * _entries.size(), 16);
            _spare.reserve(room);
            _dropped.reserve(room);
            _claimed.reserve(room);
            _protectedIn.reserve(room);
            _entries.reserve(room);
        }
        _entries.push_back(std::make_unique<CacheEntry>());
        _entries.back()->index = uint32_t(_entries.size() - 1);
        _protectedIn.push_back(0);
        _spare.push_back(_entries.back().get());
    }
    CacheEntry* entry = _spare.back();
    _spare.pop_back();
    entry->face = faceid;
    entry->data = std::move(*data);
    entry->state = CacheEntry::State::cached;
    _clock.store(_clock.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    std::atomic<CacheEntry*>& head = _chains[size_t(faceid)];
    entry->next.store(head.load(std::memory_order_relaxed), std::memory_order_relaxed);
    entry->bytes = entryBytes(entry->data);
    _cachedBytes += entry->bytes;
    // Readers that reach the entry by its key read the data stored before it.
    entry->key.store(faceKey(faceid, entry->data.res), std::memory_order_release);
    head.store(entry, std::memory_order_release);
    evict(entry);
    return entry;
}

// Drops faces until the faces in the chains are within the cache's size (lock held), in the
// order of a sweep over the entries, other than keep and the faces the filters read latest that
// fit in the size together; then frees what it can of the faces dropped so far (see freeUnread).
// Which kept faces fit is worked out only once the sweep reaches one: a miss mostly drops a face
// that no filter keeps, found by a glance at the filters' places.
void PtexFile::evict(const CacheEntry* keep)
{
    if (_cachedBytes - _unfreedBytes <= kCacheBytes)
        return;
    uint32_t pass = 0;  // none yet
    for (size_t steps = _entries.size(); _cachedBytes - _unfreedBytes > kCacheBytes && steps > 0; --steps) {
        CacheEntry* entry = _entries[_sweep].get();
        _sweep = (_sweep + 1) % _entries.size();
        if (entry->state != CacheEntry::State::cached || entry == keep)
            continue;
        if (pass == 0 && keptByReader(entry))
            pass = protectRecentFaces(keep);
        if (pass != 0 && _protectedIn[entry->index] == pass)
            continue;
        drop(entry);
    }
    freeUnread();
}

// Whether a filter keeps the entry at one of its places (lock held).
bool PtexFile::keptByReader(const CacheEntry* entry) const
{
    for (const LastFace* reader : _readers)
        for (int place = 0; place < LastFace::kKept; ++place)
            if (reader->_entries[place].load(std::memory_order_relaxed) == entry)
                return true;
    return false;
}

// Marks, for this eviction, the faces the filters keep that fit in the cache's size together,
// those read latest first (lock held); returns the eviction's number, never 0.
uint32_t PtexFile::protectRecentFaces(const CacheEntry* keep)
{
    if (++_evictions == 0)  // wrapped: no entry may keep a mark of an earlier pass 0
        ++_evictions;
    const uint32_t pass = _evictions;
    _kept.clear();
    size_t keptBytes = 0;
    for (const LastFace* reader : _readers)
        for (int place = 0; place < LastFace::kKept; ++place) {
            CacheEntry* entry = reader->_entries[place].load(std::memory_order_relaxed);
            if (entry && entry != keep && entry->state == CacheEntry::State::cached) {
                _kept.emplace_back(reader->_stamps[place].load(std::memory_order_relaxed), entry);
                keptBytes += entry->bytes;
            }
        }
    // Where they all fit, as faces of a few KiB do, which come first does not matter.
    if (keptBytes <= kCacheBytes) {
        for (const auto& [stamp, entry] : _kept)
            _protectedIn[entry->index] = pass;
        return pass;
    }
    // The clock counts up from the stamps: latest first even where it wrapped, and the same
    // order in every run.
    const uint32_t now = _clock.load(std::memory_order_relaxed);
    std::sort(_kept.begin(), _kept.end(), [now](const auto& a, const auto& b) {
        const uint32_t ageA = now - a.first, ageB = now - b.first;
        return ageA != ageB ? ageA < ageB : a.second->index < b.second->index;
    });
    size_t room = kCacheBytes;
    for (const auto& [stamp, entry] : _kept) {
        if (_protectedIn[entry->index] != pass && entry->bytes <= room) {
            room -= entry->bytes;
            _protectedIn[entry->index] = pass;
        }
    }
    return pass;
}

// Takes the entry out of its face's chain and out of readers' reach (lock held): a reader that
// claims it from now on finds another key. It keeps its link to the rest of the chain for
// readers still walking past it.
void PtexFile::drop(CacheEntry* entry)
{
    std::atomic<CacheEntry*>* link = &_chains[size_t(entry->face)];
    while (link->load(std::memory_order_relaxed) != entry)
        link = &link->load(std::memory_order_relaxed)->next;
    link->store(entry->next.load(std::memory_order_relaxed), std::memory_order_release);
    entry->key.store(kNoFaceKey, std::memory_order_release);
    entry->state = CacheEntry::State::dropped;
    _dropped.push_back(entry);
    _droppedBytes += entry->bytes;
    _unfreedBytes += entry->bytes;
}

// Whether a running look-up claimed the entry (lock held, after the heavy barrier).
bool PtexFile::readBy(const CacheEntry* entry) const
{
    for (const LastFace* reader : _readers) {
        for (uint32_t claims = reader->_published.load(std::memory_order_acquire); claims != 0;
             claims &= claims - 1)
            if (reader->_entries[__builtin_ctz(claims)].load(std::memory_order_relaxed) == entry)
                return true;
    }
    return false;
}

// Frees the dropped faces that no running look-up reads (lock held). Those dropped since the
// last heavy barrier wait for the next, passed once their bytes reach the batch: the barrier
// makes every claim made before the drops visible here, and every claim made after it see the
// drops. A face claimed when the barrier was passed needs no other: a later claim finds it
// dropped, so it is freed by the first eviction that finds it read by none.
void PtexFile::freeUnread()
{
    freeUnclaimed(_claimed);
    if (_droppedBytes < kDropBatchBytes)
        return;
    _barrier.heavy();
    ++_heavyBarriers;
    _droppedBytes = 0;
    freeUnclaimed(_dropped);
    _claimed.insert(_claimed.end(), _dropped.begin(), _dropped.end());
    _dropped.clear();
}

// Frees the entries that no running look-up claims (lock held, past the heavy barrier since
// they were dropped), leaving the others in the list.
void PtexFile::freeUnclaimed(std::vector<CacheEntry*>& entries)
{
    size_t kept = 0;
    for (CacheEntry* entry : entries) {
        if (readBy(entry)) {
            entries[kept++] = entry;
            continue;
        }
        _cachedBytes -= entry->bytes;
        _unfreedBytes -= entry->bytes;
        entry->data.clear();
        entry->face = -1;
        entry->state = CacheEntry::State::spare;
        _spare.push_back(entry);
    }
    entries.resize(kept);
}

std::unique_ptr<FaceData> PtexFile::readFace(const Level& level, size_t index, Res res)
{
    const uint32_t h = level.sizes[index], size = h & 0x3fffffff;
    std::vector<uint8_t> block;
    if (!_source->read(level.starts[index], size, block))
        return nullptr;
    auto data = std::make_unique<FaceData>();
    const bool ok = (h >> 30) == 3 ? prepareTiles(std::move(block), res, *data)
                                   : decodeFace(block.data(), size, int(h >> 30), res, *data);
    return ok ? std::move(data) : nullptr;
}

// Decodes a face that is not tiled from its size encoded bytes at block.
bool PtexFile::decodeFace(const uint8_t* block, uint32_t size, int encoding, Res res,
                          FaceData& out) const
{
    if (encoding == 0) {  // constant: one raw pixel
        if (size != uint32_t(_pixelSize))
            return false;
        out.setConstant(res, block, _pixelSize);
        return true;
    }
    if (encoding == 3 || !plausibleInflate(size, uint64_t(res.u()) * uint64_t(res.v()) * uint64_t(_pixelSize)))
        return false;
    out.allocate(res, _pixelSize);
    return decodeRegion(block, size, encoding, out, 0, 0, res);
}

namespace {

// Where the next planar value of a region goes: channel, row and column within the region.
struct PlanarCursor {
    int c = 0, y = 0, x = 0;
};

template <size_t ValueSize>
void scatterValues(const uint8_t* src, size_t count, uint8_t* dst, size_t pixelSize)
{
    for (size_t i = 0; i < count; ++i)
        std::memcpy(dst + i * pixelSize, src + i * ValueSize, ValueSize);
}

// Restores differenced values in place, carrying the running sum from the piece before.
template <typename T> void undifferencePiece(uint8_t* bytes, size_t n, T& prev)
{
    for (size_t i = 0; i + sizeof(T) <= n; i += sizeof(T)) {
        T v;
        std::memcpy(&v, bytes + i, sizeof v);
        prev = T(prev + v);
        std::memcpy(bytes + i, &prev, sizeof prev);
    }
}

}  // namespace

// Decodes the texels of a region (a tile, or the whole face) whose size encoded bytes start at
// block into the face's texels from (u0, v0) on; a zipped region is inflated piece by piece and
// its planar values go straight to their pixels.
bool PtexFile::decodeRegion(const uint8_t* block, uint32_t size, int encoding, FaceData& face,
                            int u0, int v0, Res region) const
{
    const size_t ps = size_t(_pixelSize);
    const int w = region.u(), h = region.v();
    if (encoding == 0) {  // constant: one raw pixel
        if (size != uint32_t(_pixelSize))
            return false;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::memcpy(face.texel(u0 + x, v0 + y, _pixelSize), block, ps);
        return true;
    }
    const int vs = dataSize(_dataType);
    // Only integer texels are stored differenced.
    if (encoding == 3 || (encoding == 2 && _dataType != dt_uint8 && _dataType != dt_uint16))
        return false;
    const uint64_t total = uint64_t(w) * uint64_t(h) * ps;
    PlanarCursor at;
    uint8_t prev8 = 0;
    uint16_t prev16 = 0;
    auto take = [&](const uint8_t* piece, size_t n) {
        uint8_t* values = const_cast<uint8_t*>(piece);  // the stream's own buffer
        if (encoding == 2 && vs == 1)
            undifferencePiece(values, n, prev8);
        else if (encoding == 2)
            undifferencePiece(values, n, prev16);
        for (size_t count = n / size_t(vs); count > 0;) {
            const size_t run = std::min(count, size_t(w - at.x));
            uint8_t* dst = face.texel(u0 + at.x, v0 + at.y, _pixelSize) + size_t(at.c) * size_t(vs);
            switch (vs) {
            case 1: scatterValues<1>(values, run, dst, ps); break;
            case 2: scatterValues<2>(values, run, dst, ps); break;
            default: scatterValues<4>(values, run, dst, ps); break;
            }
            values += run * size_t(vs);
            count -= run;
            if ((at.x += int(run)) == w) {
                at.x = 0;
                if (++at.y == h) {
                    at.y = 0;
                    ++at.c;
                }
            }
        }
        return true;
    };
    return inflatePieces(block, size, total, size_t(vs), take);
}

// Checks a tiled face's tile table and keeps its encoded data for decoding tile by tile; room
// for the face's texels is made now (in bands, uninitialised) and filled as tiles are first read.
bool PtexFile::prepareTiles(std::vector<uint8_t> block, Res res, FaceData& out) const
{
    const uint64_t size = block.size();
    if (size < 6)
        return false;
    const Res tileRes = Res(int8_t(block[0]), int8_t(block[1]));
    uint64_t headerSize = readLE<uint32_t>(block.data() + 2);
    if (tileRes.ulog2 < 0 || tileRes.vlog2 < 0 || tileRes.ulog2 > res.ulog2 ||
        tileRes.vlog2 > res.vlog2 || headerSize > size - 6)
        return false;
    auto tiles = std::make_unique<FaceTiles>();
    tiles->ntu = 1 << (res.ulog2 - tileRes.ulog2);
    tiles->ntv = 1 << (res.vlog2 - tileRes.vlog2);
    const uint64_t ntiles = uint64_t(tiles->ntu) * uint64_t(tiles->ntv);
    const uint64_t count = uint64_t(res.u()) * uint64_t(res.v());
    // Every tile needs at least a byte, so the face's size bounds the tile count and the face
    // allocation below.
    if (ntiles > size || !plausibleInflate(size, count * uint64_t(_pixelSize)))
        return false;
    std::vector<uint8_t> headers;
    if (!inflatePieces(block.data() + 6, headerSize, ntiles * 4, 4, appendTo(headers)))
        return false;
    tiles->headers.resize(size_t(ntiles));
    tiles->starts.resize(size_t(ntiles));
    uint64_t tilePos = 6 + headerSize;
    for (size_t t = 0; t < ntiles; ++t) {
        const uint32_t h = readLE<uint32_t>(headers.data() + 4 * t);
        const uint32_t tileSize = h & 0x3fffffff;
        if (tileSize > size - tilePos || (h >> 30) == 3)
            return false;
        tiles->headers[t] = h;
        tiles->starts[t] = uint32_t(tilePos);
        tilePos += tileSize;
    }
    tiles->file = this;
    tiles->tileRes = tileRes;
    tiles->block = std::move(block);
    tiles->state.reset(new std::atomic<uint8_t>[size_t(ntiles)]());
    out.allocate(res, _pixelSize);
    out.tiles = std::move(tiles);
    return true;
}

bool FaceData::decodeTiles(int u0, int v0, int u1, int v1) const
{
    const FaceTiles& t = *tiles;
    u0 = std::max(u0, 0);
    v0 = std::max(v0, 0);
    u1 = std::min(u1, res.u());
    v1 = std::min(v1, res.v());
    if (u0 >= u1 || v0 >= v1)
        return true;
    bool ok = true;
    for (int tv = v0 >> t.tileRes.vlog2; tv <= (v1 - 1) >> t.tileRes.vlog2; ++tv)
        for (int tu = u0 >> t.tileRes.ulog2; tu <= (u1 - 1) >> t.tileRes.ulog2; ++tu) {
            const size_t tile = size_t(tv) * size_t(t.ntu) + size_t(tu);
            uint8_t state = t.state[tile].load(std::memory_order_acquire);
            if (state == FaceTiles::kPending)
                state = t.file->decodeTile(*this, tile);
            ok &= state == FaceTiles::kDecoded;
        }
    return ok;
}

// Decodes one tile into the face's texels under the face's lock; its state afterwards (still
// pending when memory ran out, so that a later look-up tries again).
uint8_t PtexFile::decodeTile(const FaceData& face, size_t tile) const
{
    FaceTiles& t = *face.tiles;
    std::lock_guard<std::mutex> lock(t.decoding);
    uint8_t state = t.state[tile].load(std::memory_order_relaxed);
    if (state != FaceTiles::kPending)
        return state;
    try {
        // The texels are the face's own: only this lock's holder writes a pending tile.
        const uint32_t h = t.headers[tile];
        const int tu = int(tile % size_t(t.ntu)), tv = int(tile / size_t(t.ntu));
        state = decodeRegion(t.block.data() + t.starts[tile], h & 0x3fffffff, int(h >> 30),
                             const_cast<FaceData&>(face), tu * t.tileRes.u(),
                             tv * t.tileRes.v(), t.tileRes)
                    ? FaceTiles::kDecoded
                    : FaceTiles::kDamaged;
    } catch (...) {
        return FaceTiles::kPending;
    }
    t.state[tile].store(state, std::memory_order_release);
    if (state == FaceTiles::kDecoded && ++t.decodedTiles == t.ntu * t.ntv)
        t.allDecoded.store(true, std::memory_order_release);
    return state;
}

}  // namespace quilptex
