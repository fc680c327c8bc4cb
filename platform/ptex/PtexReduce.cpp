// Resolutions a file does not hold are made by halving a held one, one direction at a time for
// quads and by the four-triangle average for triangle faces. Integer texels are averaged with
// truncation, half texels through float.
#include "platform/ptex/PtexFile.h"

#include <cstring>

namespace quilptex {

namespace {

template <typename T> struct Texel {
    static constexpr int size = int(sizeof(T));
    static float load(const uint8_t* p) { T v; std::memcpy(&v, p, sizeof v); return float(v); }
    static void store(uint8_t* p, float v) { T t = T(v); std::memcpy(p, &t, sizeof t); }
    static float halve(float sum) { return float(int(sum) >> 1); }
    static float quarter(float sum) { return float(int(sum) >> 2); }
};
template <> struct Texel<float> {
    static constexpr int size = 4;
    static float load(const uint8_t* p) { float v; std::memcpy(&v, p, 4); return v; }
    static void store(uint8_t* p, float v) { std::memcpy(p, &v, 4); }
    static float halve(float sum) { return 0.5f * sum; }
    static float quarter(float sum) { return 0.25f * sum; }
};
struct Half {};
template <> struct Texel<Half> {
    static constexpr int size = 2;
    static float load(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return halfToFloat(v); }
    static void store(uint8_t* p, float v) { uint16_t h = floatToHalf(v); std::memcpy(p, &h, 2); }
    static float halve(float sum) { return 0.5f * sum; }
    static float quarter(float sum) { return 0.25f * sum; }
};

// dst(x, y) = halve(src(x0, y0) + src(x1, y1)), pairs along u or v.
template <typename T>
void reduceLine(const FaceData& src, FaceData& dst, bool alongU, int nchan)
{
    const int vs = Texel<T>::size, ps = vs * nchan;
    for (int y = 0; y < dst.res.v(); ++y)
        for (int x = 0; x < dst.res.u(); ++x) {
            const uint8_t* a = src.pixel(alongU ? 2 * x : x, alongU ? y : 2 * y, ps);
            const uint8_t* b = src.pixel(alongU ? 2 * x + 1 : x, alongU ? y : 2 * y + 1, ps);
            uint8_t* d = dst.texel(x, y, ps);
            for (int c = 0; c < nchan; ++c)
                Texel<T>::store(d + c * vs, Texel<T>::halve(Texel<T>::load(a + c * vs) +
                                                            Texel<T>::load(b + c * vs)));
        }
}

// Triangle layout: the reduced triangle of cell (x, y) averages the three same-facing triangles
// at its corners and the flipped one in its middle, stored mirrored across the diagonal.
template <typename T> void reduceTriangle(const FaceData& src, FaceData& dst, int nchan)
{
    const int vs = Texel<T>::size, ps = vs * nchan;
    const int w = src.res.u();
    for (int y = 0; y < dst.res.v(); ++y)
        for (int x = 0; x < dst.res.u(); ++x) {
            const uint8_t* p[4] = {src.pixel(2 * x, 2 * y, ps), src.pixel(2 * x + 1, 2 * y, ps),
                                   src.pixel(2 * x, 2 * y + 1, ps),
                                   src.pixel(w - 1 - 2 * y, w - 1 - 2 * x, ps)};
            uint8_t* d = dst.texel(x, y, ps);
            for (int c = 0; c < nchan; ++c) {
                float sum = Texel<T>::load(p[0] + c * vs) + Texel<T>::load(p[1] + c * vs) +
                            Texel<T>::load(p[2] + c * vs) + Texel<T>::load(p[3] + c * vs);
                Texel<T>::store(d + c * vs, Texel<T>::quarter(sum));
            }
        }
}

template <typename T>
void reduceTyped(const FaceData& src, FaceData& dst, int mode, int nchan)
{
    if (mode == 2)
        reduceTriangle<T>(src, dst, nchan);
    else
        reduceLine<T>(src, dst, mode == 0, nchan);
}

}  // namespace

namespace {

// dst (allocated) from src, halved as the mode says.
void halveFace(const FaceData& src, FaceData& dst, int mode, DataType dt, int nchan)
{
    switch (dt) {
    case dt_uint8: reduceTyped<uint8_t>(src, dst, mode, nchan); break;
    case dt_uint16: reduceTyped<uint16_t>(src, dst, mode, nchan); break;
    case dt_half: reduceTyped<Half>(src, dst, mode, nchan); break;
    case dt_float: reduceTyped<float>(src, dst, mode, nchan); break;
    }
}

}  // namespace

// How the resolution is made: halved along u (0), along v (1) or as triangles (2), from the
// resolution set in from.
int PtexFile::reductionMode(int faceid, Res res, Res& from) const
{
    if (_meshType == 0) {
        from = Res(res.ulog2 + 1, res.vlog2 + 1);
        return 2;
    }
    const FaceInfo& fi = _faces[size_t(faceid)];
    const int redu = fi.res.ulog2 - res.ulog2, redv = fi.res.vlog2 - res.vlog2;
    const bool blendu = redu == redv ? (res.ulog2 & 1) != 0 : redu > redv;
    from = blendu ? Res(res.ulog2 + 1, res.vlog2) : Res(res.ulog2, res.vlog2 + 1);
    return blendu ? 0 : 1;
}

// Walks up from the resolution to the nearest one the cache or the file holds and halves it
// back down (lock held). The resolutions between are made in temporary faces and not kept, so
// that making a small reduction of a large face does not push every other face out of the cache.
std::unique_ptr<FaceData> PtexFile::reduce(int faceid, Res res)
{
    std::vector<Res> steps{res};  // made in turn, each from the next one
    CacheEntry* cached = nullptr;
    std::unique_ptr<FaceData> read;
    for (;;) {
        Res from;
        reductionMode(faceid, steps.back(), from);
        if ((cached = findCached(faceid, from, INT32_MAX)))
            break;
        bool final = false;
        if ((read = readHeld(faceid, from, final)))
            break;
        if (final)
            return nullptr;
        steps.push_back(from);
    }
    if (read && read->memoryBytes() <= kKeptSourceBytes)
        cached = remember(faceid, std::move(read));
    const FaceData* src = cached ? &cached->data : read.get();
    for (size_t i = steps.size(); i-- > 0;) {
        const Res step = steps[i];
        if (!src->ready(0, 0, src->res.u(), src->res.v()))
            return nullptr;
        auto dst = std::make_unique<FaceData>();
        if (src->constant) {
            dst->setConstant(step, src->pixel(0, 0, _pixelSize), _pixelSize);
        } else {
            Res from;
            const int mode = reductionMode(faceid, step, from);
            dst->allocate(step, _pixelSize);
            halveFace(*src, *dst, mode, _dataType, _numChannels);
        }
        if (i == 0)
            return dst;
        cached = nullptr;
        read = std::move(dst);
        src = read.get();
    }
    return nullptr;  // not reached: steps holds the resolution asked for
}

}  // namespace quilptex
