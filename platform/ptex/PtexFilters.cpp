// The point filters, the separable kernels (bilinear, box, Gaussian and the bicubic family) and
// the filter factory.
#include "platform/ptex/PtexFilterSupport.h"
#include "platform/ptex/PtexSeparableFilter.h"
#include "platform/ptex/PtexTriangleFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quilptex {

namespace {

// Four floats in one vector register: each operation acts on the four lanes as on four floats.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

inline void store(float* out, Float4 v) { std::memcpy(out, &v, sizeof v); }
inline float magnitude(float x) { return std::fabs(x); }
inline Float4 magnitude(Float4 x)
{
    return reinterpret_cast<Float4>(reinterpret_cast<Int4>(x) & 0x7fffffff);
}

// Four texel pairs' weights in pair order, a pair's taps blended with its centre's value c as
// the scalar steps blend them: a * lerp1 + c * lerp2, then b * lerp1 + c * lerp2.
inline void storePairs(float* out, Float4 a, Float4 b, Float4 c, float lerp1, float lerp2)
{
    const Float4 centre = c * lerp2;
    const Float4 first = a * lerp1 + centre, second = b * lerp1 + centre;
    store(out, Float4{first[0], second[0], first[1], second[1]});
    store(out + 4, Float4{first[2], second[2], first[3], second[3]});
}

// 2^-power, built from its exponent where it is a normal float (the same value ldexp gives).
float reciprocalPow2(int power)
{
    if (power < 0 || power > 126)
        return std::ldexp(1.0f, -power);
    const uint32_t bits = uint32_t(127 - power) << 23;
    float r;
    std::memcpy(&r, &bits, 4);
    return r;
}

// Keeps the footprint between one texel of the face and the whole face, and picks the level
// whose texels match it.
inline void fitFootprint(PtexSeparableKernel& k, float& uw, float& vw, Res faceRes)
{
    uw = std::max(std::min(uw, 1.0f), reciprocalPow2(faceRes.ulog2));
    vw = std::max(std::min(vw, 1.0f), reciprocalPow2(faceRes.vlog2));
    k.res = Res(calcResFromWidth(uw), calcResFromWidth(vw));
}

bool validLookup(PtexFile& file, float* result, int firstChan, int nChannels, int faceid)
{
    return channelsToFilter(file, result, firstChan, nChannels, faceid) > 0;
}

class PtexPointFilter : public PtexFilter {
public:
    explicit PtexPointFilter(PtexTexture* tex) : _file(tex->file()), _lastFace(tex->shareFile()) {}
    bool eval(float* result, int firstChan, int nChannels, int faceid, float u, float v, float,
              float, float, float, float, float) override
    {
        if (!validLookup(_file, result, firstChan, nChannels, faceid) || !std::isfinite(u) ||
            !std::isfinite(v))
            return false;
        const FaceInfo& f = _file.faceInfo(faceid);
        int ui = std::clamp(int(std::clamp(u * float(f.res.u()), -1.0f, 1e9f)), 0, f.res.u() - 1);
        int vi = std::clamp(int(std::clamp(v * float(f.res.v()), -1.0f, 1e9f)), 0, f.res.v() - 1);
        return lookup(result, firstChan, nChannels, faceid, f.res, ui, vi);
    }

protected:
    bool lookup(float* result, int firstChan, int nChannels, int faceid, Res res, int ui, int vi)
    {
        const FaceData* data = _lastFace.get(faceid, res);
        const bool ok = data && data->ready(ui, vi, ui + 1, vi + 1);
        if (ok) {
            int n = std::min(nChannels, _file.numChannels() - firstChan);
            DataType dt = _file.dataType();
            convertToFloat(result, data->pixel(ui, vi, _file.pixelSize()) + firstChan * dataSize(dt),
                           dt, n);
        }
        _lastFace.settle();
        return ok;
    }
    PtexFile& _file;
    LastFace _lastFace;
};

// Triangle faces store two texel triangles per square cell; the upper one mirrored across the
// diagonal.
class PtexPointFilterTri : public PtexPointFilter {
public:
    using PtexPointFilter::PtexPointFilter;
    bool eval(float* result, int firstChan, int nChannels, int faceid, float u, float v, float,
              float, float, float, float, float) override
    {
        if (!validLookup(_file, result, firstChan, nChannels, faceid) || !std::isfinite(u) ||
            !std::isfinite(v))
            return false;
        const FaceInfo& f = _file.faceInfo(faceid);
        int res = f.res.u(), resm1 = res - 1;
        float ut = std::clamp(u * float(res), -1.0f, 1e9f), vt = std::clamp(v * float(res), -1.0f, 1e9f);
        int ui = std::clamp(int(ut), 0, resm1), vi = std::clamp(int(vt), 0, resm1);
        float uf = ut - float(ui), vf = vt - float(vi);
        if (uf + vf <= 1.0f)
            return lookup(result, firstChan, nChannels, faceid, f.res, ui, vi);
        return lookup(result, firstChan, nChannels, faceid, f.res, resm1 - vi, resm1 - ui);
    }
};

class PtexBilinearFilter : public PtexSeparableFilter {
public:
    using PtexSeparableFilter::PtexSeparableFilter;

protected:
    void buildKernel(PtexSeparableKernel& k, float u, float v, float uw, float vw,
                     Res faceRes) override
    {
        fitFootprint(k, uw, vw, faceRes);
        u = u * float(k.res.u()) - 0.5f;
        v = v * float(k.res.v()) - 0.5f;
        k.u = floorToInt(u);
        k.v = floorToInt(v);
        k.uw = 2;
        k.vw = 2;
        k.ku[1] = u - float(k.u);
        k.ku[0] = 1 - k.ku[1];
        k.kv[1] = v - float(k.v);
        k.kv[0] = 1 - k.kv[1];
    }
};

class PtexBoxFilter : public PtexSeparableFilter {
public:
    using PtexSeparableFilter::PtexSeparableFilter;

protected:
    void buildKernel(PtexSeparableKernel& k, float u, float v, float uw, float vw,
                     Res faceRes) override
    {
        fitFootprint(k, uw, vw, faceRes);
        axis(k.u, k.uw, k.ku, u * float(k.res.u()), uw * float(k.res.u()));
        axis(k.v, k.vw, k.kv, v * float(k.res.v()), vw * float(k.res.v()));
    }

private:
    // The texels covered by [x - w/2, x + w/2], the end ones weighted by their covered part.
    static void axis(int& pos, int& size, float* kernel, float x, float w)
    {
        float x1 = x - 0.5f * w, x2 = x + 0.5f * w;
        pos = floorToInt(x1);
        const int end = ceilToInt(x2);
        size = end - pos;
        const float x1floor = float(pos), x2ceil = float(end);
        float f1 = 1.0f - (x1 - x1floor), f2 = 1.0f - (x2ceil - x2);
        if (size == 1) {
            kernel[0] = f1 + f2 - 1.0f;
        } else {
            kernel[0] = f1;
            for (int i = 1; i < size - 1; ++i)
                kernel[i] = 1.0f;
            kernel[size - 1] = f2;
        }
    }
};

// Kernels four filter widths wide: Gaussian and the cubic family; footprints of a quarter face
// and more switch to a smooth blur at the coarsest levels. Kernel::at(x, c) is the kernel's value
// at x, compiled into each filter's axis loops.
template <class Kernel>
class PtexWidth4Filter : public PtexSeparableFilter {
public:
    using PtexSeparableFilter::PtexSeparableFilter;

protected:
    void buildKernel(PtexSeparableKernel& k, float u, float v, float uw, float vw,
                     Res faceRes) override
    {
        axis(k.res.ulog2, k.u, k.uw, k.ku, u, uw, faceRes.ulog2);
        axis(k.res.vlog2, k.v, k.vw, k.kv, v, vw, faceRes.vlog2);
    }
    float _c[7] = {};

private:
    // Hermite blur over x in -1..1, close to a Gaussian four units wide (on one value, or the
    // same steps on four).
    template <class T> static T blur(T x)
    {
        x = magnitude(x);
        const T inner = (2.0f * x - 3.0f) * x * x + 1.0f;
        return x < 1.0f ? inner : T{};
    }

    void axis(int8_t& reslog2, int& k_u, int& k_uw, float* ku, float u, float uw, int faceLog2)
    {
        uw = std::max(uw, reciprocalPow2(faceLog2));
        reslog2 = int8_t(calcResFromWidth(uw));
        const int reslog2lo = std::max(0, int(reslog2)), resu = 1 << reslog2lo;
        // Dividing by a power of two is multiplying by its reciprocal, exactly.
        float uwlo = reciprocalPow2(reslog2lo);
        float lerp2 = _opts.lerp ? (uw - uwlo) * float(resu) : 0;
        float lerp1 = 1.0f - lerp2;

        if (uw >= .25f) {
            if (uw < .5f) {
                reslog2 = 2;
                float upix = u * 4.0f - 0.5f;
                int u1 = ceilToInt(upix - 2), u2 = ceilToInt(upix + 2);
                u1 = u1 & ~1;
                u2 = (u2 + 1) & ~1;
                k_u = u1;
                k_uw = u2 - u1;
                float x1 = float(u1) - upix;
                const float s = 1.0f / (uw + .75f);
                if constexpr (Kernel::kBranchFree) {
                    // k_uw is 4 or 6: four pairs at once, one per lane, with no loop to leave
                    // (the weights past k_uw are never read).
                    const Float4 xa = x1 + Float4{0, 2, 4, 6}, xb = xa + 1.0f;
                    const Float4 xc = (xa + xb) * 0.25f;
                    storePairs(ku, Kernel::at(xa, _c), Kernel::at(xb, _c), blur(xc * s), lerp1,
                               lerp2);
                    return;
                }
                for (int i = 0; i < k_uw; i += 2) {
                    float xa = x1 + float(i), xb = xa + 1.0f, xc = (xa + xb) * 0.25f;
                    float ka = Kernel::at(xa, _c), kb = Kernel::at(xb, _c), kc = blur(xc * s);
                    ku[i] = ka * lerp1 + kc * lerp2;
                    ku[i + 1] = kb * lerp1 + kc * lerp2;
                }
                return;
            }
            if (uw < 1) {
                reslog2 = 1;
                float upix = u * 2.0f - 0.5f;
                k_u = floorToInt(u - .5f) * 2;
                k_uw = 4;
                float x1 = float(k_u) - upix;
                // Both pairs at once: the lanes hold each pair's first tap twice, then its taps
                // and their centres.
                const float s = 1.0f / (uw * 1.5f + .5f);
                const Float4 xa = x1 + Float4{0, 0, 2, 2}, xb = xa + 1.0f;
                const Float4 xc = (xa + xb) * 0.5f;
                const Float4 taps = Float4{xa[0], xb[0], xa[2], xb[2]};
                store(ku, blur(taps * s) * lerp1 + blur(xc * s) * lerp2);
                return;
            }
            reslog2 = 0;  // one texel per face, no lerp
            float upix = u - .5f;
            k_uw = 2;
            k_u = floorToInt(upix);
            const float ui = float(k_u);
            ku[0] = blur(upix - ui);
            ku[1] = 1 - ku[0];
            return;
        }

        float upix = u * float(resu) - 0.5f;
        float uwpix = uw * float(resu);
        float dupix = 2.0f * uwpix;
        int u1 = ceilToInt(upix - dupix), u2 = ceilToInt(upix + dupix);
        if (lerp2 != 0) {
            // Blend towards the next coarser level: whole texel pairs.
            u1 = u1 & ~1;
            u2 = (u2 + 1) & ~1;
            k_u = u1;
            k_uw = u2 - u1;
            float step = 1.0f / uwpix, x1 = (float(u1) - upix) * step;
            int i = 0;
            if constexpr (Kernel::kBranchFree) {
                // Up to ten taps (uwpix < 2): the first four pairs at once, one per lane (the
                // weights past k_uw are never read), a fifth one alone.
                const Float4 xa = x1 + Float4{0, 2, 4, 6} * step, xb = xa + step;
                const Float4 xc = (xa + xb) * 0.5f;
                storePairs(ku, Kernel::at(xa, _c), Kernel::at(xb, _c), Kernel::at(xc, _c), lerp1,
                           lerp2);
                i = 8;
            }
            for (; i < k_uw; i += 2) {
                float xa = x1 + float(i) * step, xb = xa + step, xc = (xa + xb) * 0.5f;
                float ka = Kernel::at(xa, _c), kb = Kernel::at(xb, _c), kc = Kernel::at(xc, _c);
                ku[i] = ka * lerp1 + kc * lerp2;
                ku[i + 1] = kb * lerp1 + kc * lerp2;
            }
        } else {
            k_u = u1;
            k_uw = u2 - u1;
            float x1 = (float(u1) - upix) / uwpix, step = 1.0f / uwpix;
            if constexpr (Kernel::kBranchFree) {
                // uwpix < 2 here, so at most eight taps: all of them, four at a time (the weights
                // past k_uw are never read).
                const Float4 first = x1 + Float4{0, 1, 2, 3} * step;
                const Float4 next = x1 + Float4{4, 5, 6, 7} * step;
                store(ku, Kernel::at(first, _c));
                store(ku + 4, Kernel::at(next, _c));
            } else {
                for (int i = 0; i < k_uw; ++i)
                    ku[i] = Kernel::at(x1 + float(i) * step, _c);
            }
        }
    }
};

struct GaussianKernel {
    static constexpr bool kBranchFree = false;
    static float at(float x, const float*) { return float(std::exp(-2.0f * x * x)); }
};

typedef PtexWidth4Filter<GaussianKernel> PtexGaussianFilter;

// Both pieces are evaluated and one picked: which one a tap needs changes from tap to tap, and a
// branch on it is mispredicted about once per kernel. The same steps on four taps at once give
// each tap the value the one-tap form gives it.
struct BicubicKernel {
    static constexpr bool kBranchFree = true;
    template <class T> static T at(T x, const float* c)
    {
        x = magnitude(x);
        const T inner = (c[0] * x + c[1]) * x * x + c[2];
        const T outer = ((c[3] * x + c[4]) * x + c[5]) * x + c[6];
        return x < 1.0f ? inner : x < 2.0f ? outer : T{};
    }
};

// Cubic with B + 2C = 1: sharpness 0 B-spline, 1 Catmull-Rom, 2/3 Mitchell.
class PtexBicubicFilter : public PtexWidth4Filter<BicubicKernel> {
public:
    PtexBicubicFilter(PtexTexture* tex, const Options& opts, float sharpness)
        : PtexWidth4Filter(tex, opts)
    {
        float B = 1.0f - sharpness;
        float C = (1.0f - B) / 2.0f;
        _c[0] = 2.0f - 1.5f * B - C;
        _c[1] = -3.0f + 2.0f * B + C;
        _c[2] = 1.0f - (1.0f / 3.0f) * B;
        _c[3] = (-1.0f / 6.0f) * B - C;
        _c[4] = B + 5.0f * C;
        _c[5] = -2.0f * B - 8.0f * C;
        _c[6] = (4.0f / 3.0f) * B + 4.0f * C;
    }
};

}  // namespace

PtexFilter* PtexFilter::getFilter(PtexTexture* tex, const Options& opts)
{
    if (!tex)
        return nullptr;
    if (tex->meshType() == 0) {
        if (opts.filter == f_point)
            return new PtexPointFilterTri(tex);
        if (opts.filter > f_point && opts.filter <= f_mitchell)
            return makeTriangleFilter(tex, opts);
        return nullptr;
    }
    switch (opts.filter) {
    case f_point: return new PtexPointFilter(tex);
    case f_bilinear: return new PtexBilinearFilter(tex, opts);
    case f_box: return new PtexBoxFilter(tex, opts);
    case f_gaussian: return new PtexGaussianFilter(tex, opts);
    case f_bicubic: return new PtexBicubicFilter(tex, opts, opts.sharpness);
    case f_bspline: return new PtexBicubicFilter(tex, opts, 0.0f);
    case f_catmullrom: return new PtexBicubicFilter(tex, opts, 1.0f);
    case f_mitchell: return new PtexBicubicFilter(tex, opts, 2.0f / 3.0f);
    default: return nullptr;
    }
}

}  // namespace quilptex
