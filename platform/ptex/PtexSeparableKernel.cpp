#include "platform/ptex/PtexSeparableKernel.h"

#include "platform/ptex/PtexRawTexel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quilptex {

namespace {

float accumulate(const float* p, int n)
{
    float sum = 0;
    for (int i = 0; i < n; ++i)
        sum += p[i];
    return sum;
}

// Moves the weights from index n on to the front, one by one: a kernel's few weights move faster
// this way than through a library call.
void dropFront(float* k, int& w, int n)
{
    for (int i = n; i < w; ++i)
        k[i - n] = k[i];
    w -= n;
}

// Copies the first w weights in blocks of eight, fixed-size moves the compiler inlines (a copy
// sized by the weights exactly, or of the kernel at once, goes through the library's branchy
// copy; the arrays hold a whole number of blocks).
static_assert(PtexSeparableKernel::kmax % 8 == 0, "kernel arrays copy in blocks of eight weights");

void copyWeights(float* to, const float* from, int w)
{
    for (int i = 0; i < w; i += 8)
        std::memcpy(to + i, from + i, 8 * sizeof(float));
}

void downres(float* k, int& pos, int& w, int8_t& log2)
{
    float* dst = k;
    const float* src = k;
    int n = w;
    if (pos & 1) {  // an odd leading texel halves alone
        ++dst;
        ++src;
        --n;
    }
    for (int i = n / 2; i > 0; --i, src += 2)
        *dst++ = src[0] + src[1];
    if (n & 1)
        *dst++ = *src;
    pos = pos >> 1;
    w = int(dst - k);
    --log2;
}

void upres(float* k, int& pos, int& w, int8_t& log2, bool& overflow)
{
    if (2 * w > PtexSeparableKernel::kmax || log2 > kMaxResLog2) {
        overflow = true;
        return;
    }
    for (int i = w - 1; i >= 0; --i)
        k[2 * i] = k[2 * i + 1] = k[i] / 2;
    w *= 2;
    pos *= 2;
    ++log2;
}

// The weighted sum over the kernel's rows: each row's texels weighted along u and summed in
// order, then the rows added along v in order, for every channel (channel counts above four).
template <class Read>
void applyRowsAnyChannels(double* result, const PtexSeparableKernel& k, const float* kv, int rows,
                          const uint8_t* first, size_t rowBytes, int pixelBytes, int nchan)
{
    double sums[64];
    for (int j = 0; j < rows; ++j, first += rowBytes) {
        for (int c = 0; c < nchan; ++c)
            sums[c] = 0.0;
        const uint8_t* p = first;
        for (int i = 0; i < k.uw; ++i, p += pixelBytes) {
            const double w = double(k.ku[i]);
            for (int c = 0; c < nchan; ++c)
                sums[c] += Read::read(p + c * Read::size) * w;
        }
        const double w = double(kv[j]);
        for (int c = 0; c < nchan; ++c)
            result[c] += sums[c] * w;
    }
}

// The same for one to four channels, every row's and channel's sum held in a register: Rows rows
// weighted along u at once (their sums are independent, so they overlap in the processor), then
// added into acc along v in order. Width is the kernel's width when it is known when compiling
// (0: k.uw).
template <class Read, int Channels, int Rows, int Width = 0>
inline void addRows(double (&acc)[Channels], const PtexSeparableKernel& k, const float* kv,
                    const uint8_t* first, size_t rowBytes, int pixelBytes)
{
    const int uw = Width > 0 ? Width : k.uw;
    double sums[Rows][Channels];
#pragma GCC unroll 4
    for (int r = 0; r < Rows; ++r)
#pragma GCC unroll 4
        for (int c = 0; c < Channels; ++c)
            sums[r][c] = 0.0;
    for (int i = 0; i < uw; ++i, first += pixelBytes) {
        const double w = double(k.ku[i]);
#pragma GCC unroll 4
        for (int r = 0; r < Rows; ++r) {
            double values[Channels];
            TexelValues<Read, Channels>::read(first + size_t(r) * rowBytes, values);
#pragma GCC unroll 4
            for (int c = 0; c < Channels; ++c)
                sums[r][c] += values[c] * w;
        }
    }
#pragma GCC unroll 4
    for (int r = 0; r < Rows; ++r) {
        const double w = double(kv[r]);
#pragma GCC unroll 4
        for (int c = 0; c < Channels; ++c)
            acc[c] += sums[r][c] * w;
    }
}

template <class Read, int Channels>
void applyRows(double* result, const PtexSeparableKernel& k, const float* kv, int rows,
               const uint8_t* first, size_t rowBytes, int pixelBytes)
{
    // As many rows at once as keep every sum in a register.
    constexpr int group = Channels == 4 ? 3 : 4;
    double acc[Channels];
    for (int c = 0; c < Channels; ++c)
        acc[c] = result[c];
    int j = 0;
    for (; j + group <= rows; j += group, first += group * rowBytes)
        addRows<Read, Channels, group>(acc, k, kv + j, first, rowBytes, pixelBytes);
    switch (rows - j) {
    case 3: addRows<Read, Channels, 3>(acc, k, kv + j, first, rowBytes, pixelBytes); break;
    case 2: addRows<Read, Channels, 2>(acc, k, kv + j, first, rowBytes, pixelBytes); break;
    case 1: addRows<Read, Channels, 1>(acc, k, kv + j, first, rowBytes, pixelBytes); break;
    default: break;
    }
    for (int c = 0; c < Channels; ++c)
        result[c] = acc[c];
}

// Adds rows [kv, kv + rows) of the kernel, the first at first, the next rowBytes on each.
template <class Read, int Channels> struct RowsLoop {
    static void run(double* result, const PtexSeparableKernel& k, const float* kv, int rows,
                    const uint8_t* first, size_t rowBytes, int pixelBytes, int nchan)
    {
        if constexpr (Channels == 0)
            applyRowsAnyChannels<Read>(result, k, kv, rows, first, rowBytes, pixelBytes, nchan);
        else
            applyRows<Read, Channels>(result, k, kv, rows, first, rowBytes, pixelBytes);
    }
};

// A kernel of UW x VW texels: the sums of applyRows, every loop unrolled.
template <class Read, int Channels, int UW, int VW>
inline void addSmall(double* result, const PtexSeparableKernel& k, const uint8_t* first,
                     size_t rowBytes, int pixelBytes)
{
    double acc[Channels];
    for (int c = 0; c < Channels; ++c)
        acc[c] = result[c];
    addRows<Read, Channels, VW, UW>(acc, k, k.kv, first, rowBytes, pixelBytes);
    for (int c = 0; c < Channels; ++c)
        result[c] = acc[c];
}

// The kernel's size picks its loop in one jump, where the general loops branch on each count.
template <class Read, int Channels> struct SmallLoop {
    static void run(double* result, const PtexSeparableKernel& k, const uint8_t* first,
                    size_t rowBytes, int pixelBytes)
    {
        switch ((k.uw - 1) * 4 + k.vw - 1) {
#define QUIL_PTEX_SMALL(uw, vw)                                                                  \
    case (uw - 1) * 4 + vw - 1:                                                                  \
        return addSmall<Read, Channels, uw, vw>(result, k, first, rowBytes, pixelBytes);
            QUIL_PTEX_SMALL(1, 1) QUIL_PTEX_SMALL(1, 2) QUIL_PTEX_SMALL(1, 3) QUIL_PTEX_SMALL(1, 4)
            QUIL_PTEX_SMALL(2, 1) QUIL_PTEX_SMALL(2, 2) QUIL_PTEX_SMALL(2, 3) QUIL_PTEX_SMALL(2, 4)
            QUIL_PTEX_SMALL(3, 1) QUIL_PTEX_SMALL(3, 2) QUIL_PTEX_SMALL(3, 3) QUIL_PTEX_SMALL(3, 4)
            QUIL_PTEX_SMALL(4, 1) QUIL_PTEX_SMALL(4, 2) QUIL_PTEX_SMALL(4, 3) QUIL_PTEX_SMALL(4, 4)
#undef QUIL_PTEX_SMALL
        default: break;
        }
    }
};

template <class Read> struct SmallLoop<Read, 0> {
    static void run(double*, const PtexSeparableKernel&, const uint8_t*, size_t, int) {}
};

// A constant face: its one pixel's values, weighted by the whole kernel.
template <class Read, int Channels> struct ConstantLoop {
    static void run(double* result, const uint8_t* pixel, int nchan, double w)
    {
        const int n = Channels > 0 ? Channels : nchan;
        for (int c = 0; c < n; ++c)
            result[c] += Read::read(pixel + c * Read::size) * w;
    }
};

}  // namespace

float PtexSeparableKernel::weight() const { return accumulate(ku, uw) * accumulate(kv, vw); }

void PtexSeparableKernel::stripZeroEnds()
{
    while (uw > 1 && ku[0] == 0) {
        dropFront(ku, uw, 1);
        ++u;
    }
    while (uw > 1 && ku[uw - 1] == 0)
        --uw;
    while (vw > 1 && kv[0] == 0) {
        dropFront(kv, vw, 1);
        ++v;
    }
    while (vw > 1 && kv[vw - 1] == 0)
        --vw;
}

// Folds the weights beyond an edge onto the edge texel (keep) or drops them (black border). A
// kernel lying wholly beyond the edge (a lookup far outside a black-bordered face) becomes the
// edge texel alone or nothing.
void PtexSeparableKernel::mergeL(bool keep)
{
    int w = -u;
    if (w >= uw) {
        ku[0] = accumulate(ku, uw);
        uw = keep ? 1 : 0;
    } else {
        if (keep)
            ku[w] += accumulate(ku, w);
        dropFront(ku, uw, w);
    }
    u = 0;
}

void PtexSeparableKernel::mergeR(bool keep)
{
    int w = uw + u - res.u();
    if (w >= uw) {
        ku[0] = accumulate(ku, uw);
        uw = keep ? 1 : 0;
        u = res.u() - 1;
        return;
    }
    float* kp = ku + uw - w;
    if (keep)
        kp[-1] += accumulate(kp, w);
    uw -= w;
}

void PtexSeparableKernel::mergeB(bool keep)
{
    int w = -v;
    if (w >= vw) {
        kv[0] = accumulate(kv, vw);
        vw = keep ? 1 : 0;
    } else {
        if (keep)
            kv[w] += accumulate(kv, w);
        dropFront(kv, vw, w);
    }
    v = 0;
}

void PtexSeparableKernel::mergeT(bool keep)
{
    int w = vw + v - res.v();
    if (w >= vw) {
        kv[0] = accumulate(kv, vw);
        vw = keep ? 1 : 0;
        v = res.v() - 1;
        return;
    }
    float* kp = kv + vw - w;
    if (keep)
        kp[-1] += accumulate(kp, w);
    vw -= w;
}

// Copies the blocks of weights in use, not the whole arrays.
void PtexSeparableKernel::copyTo(PtexSeparableKernel& k) const
{
    k.res = res;
    k.u = u;
    k.v = v;
    k.uw = uw;
    k.vw = vw;
    k.overflow = overflow;
    copyWeights(k.ku, ku, uw);
    copyWeights(k.kv, kv, vw);
}

void PtexSeparableKernel::splitL(PtexSeparableKernel& k)
{
    int w = -u;
    if (w < uw) {
        copyTo(k);
        k.u = res.u() - w;
        k.uw = w;
        dropFront(ku, uw, w);
        u = 0;
    } else {  // the whole kernel lies beyond the edge
        copyTo(k);
        k.u += res.u();
        u = 0;
        uw = 0;
    }
}

void PtexSeparableKernel::splitR(PtexSeparableKernel& k)
{
    int w = u + uw - res.u();
    if (w < uw) {
        copyTo(k);
        k.u = 0;
        k.uw = w;
        std::memmove(k.ku, ku + uw - w, sizeof(float) * size_t(w));
        uw -= w;
    } else {
        copyTo(k);
        k.u -= res.u();
        u = 0;
        uw = 0;
    }
}

void PtexSeparableKernel::splitB(PtexSeparableKernel& k)
{
    int w = -v;
    if (w < vw) {
        copyTo(k);
        k.v = res.v() - w;
        k.vw = w;
        dropFront(kv, vw, w);
        v = 0;
    } else {
        copyTo(k);
        k.v += res.v();
        v = 0;
        vw = 0;
    }
}

void PtexSeparableKernel::splitT(PtexSeparableKernel& k)
{
    int w = v + vw - res.v();
    if (w < vw) {
        copyTo(k);
        k.v = 0;
        k.vw = w;
        std::memmove(k.kv, kv + vw - w, sizeof(float) * size_t(w));
        vw -= w;
    } else {
        copyTo(k);
        k.v -= res.v();
        v = 0;
        vw = 0;
    }
}

void PtexSeparableKernel::flipU()
{
    u = res.u() - u - uw;
    std::reverse(ku, ku + uw);
}

void PtexSeparableKernel::flipV()
{
    v = res.v() - v - vw;
    std::reverse(kv, kv + vw);
}

void PtexSeparableKernel::swapUV()
{
    res.swapuv();
    std::swap(u, v);
    std::swap_ranges(ku, ku + std::max(uw, vw), kv);
    std::swap(uw, vw);
}

void PtexSeparableKernel::rotate(int rot)
{
    switch (rot & 3) {
    case 1: flipU(); swapUV(); break;
    case 2: flipU(); flipV(); break;
    case 3: flipV(); swapUV(); break;
    default: break;
    }
}

void PtexSeparableKernel::upresU() { upres(ku, u, uw, res.ulog2, overflow); }
void PtexSeparableKernel::upresV() { upres(kv, v, vw, res.vlog2, overflow); }
void PtexSeparableKernel::downresU() { downres(ku, u, uw, res.ulog2); }
void PtexSeparableKernel::downresV() { downres(kv, v, vw, res.vlog2); }

bool PtexSeparableKernel::adjustMainToSubface(int eid)
{
    // A subface has half the main face's resolution; a one-texel kernel is doubled first.
    if (res.ulog2 == 0)
        upresU();
    if (res.vlog2 == 0)
        upresV();
    if (res.ulog2 > 0)
        --res.ulog2;
    if (res.vlog2 > 0)
        --res.vlog2;
    bool primary = false;
    int resu = res.u(), resv = res.v();
    switch (eid & 3) {
    case e_bottom:
        primary = u < resu;
        v -= resv;
        if (!primary)
            u -= resu;
        break;
    case e_right:
        primary = v < resv;
        if (!primary)
            v -= resv;
        break;
    case e_top:
        primary = u >= resu;
        if (primary)
            u -= resu;
        break;
    case e_left:
        primary = v >= resv;
        u -= resu;
        if (primary)
            v -= resv;
        break;
    }
    return primary;
}

void PtexSeparableKernel::adjustSubfaceToMain(int eid)
{
    switch (eid & 3) {
    case e_bottom: v += res.v(); break;
    case e_right: break;
    case e_top: u += res.u(); break;
    case e_left: u += res.u(); v += res.v(); break;
    }
    ++res.ulog2;
    ++res.vlog2;
}

float PtexSeparableKernel::makeSymmetric(float initialWeight)
{
    while (res.ulog2 > res.vlog2)
        downresU();
    while (res.vlog2 > res.ulog2)
        downresV();
    uw = vw = std::min(uw, vw);
    // Each pair of samples becomes its geometric mean; a negative lobe keeps its sign in v.
    for (int i = 0; i < uw; ++i) {
        float p = ku[i] * kv[i];
        float m = std::sqrt(std::fabs(p));
        ku[i] = m;
        kv[i] = std::copysign(m, p);
    }
    (void)initialWeight;
    return weight();
}

PtexTexelLoops::PtexTexelLoops(DataType dt, int firstChan, int nchan, int ntxchan)
    : firstChan(firstChan), nchan(nchan), firstByte(firstChan * dataSize(dt)),
      pixelBytes(dataSize(dt) * ntxchan), rows(loopFor<RowsLoop>(dt, nchan)),
      constant(loopFor<ConstantLoop>(dt, nchan)),
      small(unsigned(nchan - 1) < 4 ? loopFor<SmallLoop>(dt, nchan) : nullptr)
{
}

void PtexSeparableKernel::apply(double* result, const FaceData& data,
                                const PtexTexelLoops& loops) const
{
    const int ps = loops.pixelBytes;
    if (data.constant) {
        loops.constant(result, data.pixel(0, 0, ps) + loops.firstByte, loops.nchan, weight());
        return;
    }
    // The rows in each band of the face in turn: every row's sum is its own and rows are added
    // in order, so the bands change nothing in the result.
    const size_t rowBytes = size_t(data.res.u()) * size_t(ps);
    const int bandRows = data.bandRows();
    if ((unsigned(uw - 1) < 4) & (unsigned(vw - 1) < 4) &
        ((v & (bandRows - 1)) + vw <= bandRows) & (loops.small != nullptr)) {
        loops.small(result, *this, data.pixel(u, v, ps) + loops.firstByte, rowBytes, ps);
        return;
    }
    for (int j = 0; j < vw;) {
        const int row = v + j, n = std::min(vw - j, bandRows - (row & (bandRows - 1)));
        loops.rows(result, *this, kv + j, n, data.pixel(u, row, ps) + loops.firstByte, rowBytes, ps,
                   loops.nchan);
        j += n;
    }
}

}  // namespace quilptex
