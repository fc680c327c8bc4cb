#include "platform/ptex/PtexTriangleFilter.h"

#include "platform/ptex/PtexFile.h"
#include "platform/ptex/PtexFilterSupport.h"
#include "platform/ptex/PtexRawTexel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quilptex {

namespace {

// The kernel reaches this many standard widths from its centre.
constexpr float kKernelWidth = 3.5f;

float squared(float x) { return x * x; }

// Filter centre, (u, v, w) bounds and the ellipse A du^2 + B du dv + C dv^2 <= 1, in face units.
struct TriangleKernel {
    Res res;
    float u = 0, v = 0;
    float u1 = 0, v1 = 0, w1 = 0, u2 = 0, v2 = 0, w2 = 0;
    float A = 0, B = 0, C = 0;

    // The part beyond an edge: coordinate c (0 u, 1 v, 2 w) below 0.
    void split(int c, TriangleKernel& beyond)
    {
        beyond = *this;
        float* lo[3] = {&u1, &v1, &w1};
        float* hi[3] = {&beyond.u2, &beyond.v2, &beyond.w2};
        *lo[c] = 0;
        *hi[c] = 0;
    }

    // Carries the kernel over edge eid into the neighbour's frame, where it meets edge aeid.
    // Barycentric weights (w, u, v) belong to corners 0, 1, 2; edge e runs from corner e to
    // corner e + 1, so the neighbour's corner aeid is this face's corner eid + 1 and its corner
    // aeid + 1 is corner eid. Unfolded across the edge, each new weight is 1 minus the old weight
    // of the other shared corner, and the far corner's is the negated old far weight; as
    // differences, every new weight is a negated old one.
    void reorient(int eid, int aeid)
    {
        float b[3] = {1.0f - u - v, u, v};
        float lo[3] = {w1, u1, v1}, hi[3] = {w2, u2, v2};
        int src[3];  // new corner -> the old corner whose negated weight it follows
        src[aeid] = eid;
        src[(aeid + 1) % 3] = (eid + 1) % 3;
        src[(aeid + 2) % 3] = (eid + 2) % 3;
        float nb[3], nlo[3], nhi[3];
        for (int i = 0; i < 3; ++i) {
            float base = i == (aeid + 2) % 3 ? 0.0f : 1.0f;
            nb[i] = base - b[src[i]];
            nlo[i] = base - hi[src[i]];
            nhi[i] = base - lo[src[i]];
        }
        auto qNew = [&](float du, float dv) {
            float nd[3] = {-du - dv, du, dv}, od[3];
            for (int i = 0; i < 3; ++i)
                od[src[i]] = nd[i];
            return A * od[1] * od[1] + B * od[1] * od[2] + C * od[2] * od[2];
        };
        float nA = qNew(1, 0), nC = qNew(0, 1), nB = qNew(1, 1) - nA - nC;
        u = nb[1];
        v = nb[2];
        w1 = nlo[0]; u1 = nlo[1]; v1 = nlo[2];
        w2 = nhi[0]; u2 = nhi[1]; v2 = nhi[2];
        A = nA; B = nB; C = nC;
    }

    void clampRes(Res fres)
    {
        res.ulog2 = std::min(res.ulog2, fres.ulog2);
        res.vlog2 = res.ulog2;
    }

    void clampExtent()
    {
        u1 = std::max(u1, 0.0f);
        v1 = std::max(v1, 0.0f);
        w1 = std::max(w1, 0.0f);
        u2 = std::min(u2, 1.0f - (v1 + w1));
        v2 = std::min(v2, 1.0f - (w1 + u1));
        w2 = std::min(w2, 1.0f - (u1 + v1));
    }
};

// Walks the same-facing texel triangles of one parity inside the kernel bounds.
struct TriangleIter {
    int rowlen = 0;
    float u = 0, v = 0;
    int u1 = 0, v1 = 0, w1 = 0, u2 = 0, v2 = 0, w2 = 0;
    float A = 0, B = 0, C = 0;
    bool valid = false;
};

// Adds the Gaussian-weighted raw texels of an iterator's triangles to sums (per channel) and
// their weights to weightSum, texel by texel in row order. Channels is the channel count (0: any,
// up to 64); the sums stay in registers while the loop runs. The texels inside the ellipse are
// first gathered in batches without a branch, then weighted and added: which texels lie inside
// changes from look-up to look-up, and a branch on it is mispredicted at every row's ends.
template <class Read, int Channels> struct TexelsLoop {
    static constexpr int kBatch = 64;

    struct Sums {
        double acc[Channels > 0 ? Channels : 64];
        double weights;
        int n;
        // The gathered texels: the exponent of each one's weight, and its first value.
        float exponents[kBatch];
        const uint8_t* texels[kBatch];

        // The weights first, then the sums, which so stay in registers rather than cross calls.
        void add(int count)
        {
            float weight[kBatch];
            for (int i = 0; i < count; ++i)
                weight[i] = std::exp(exponents[i]);
            for (int i = 0; i < count; ++i) {
                weights += weight[i];
                for (int c = 0; c < n; ++c)
                    acc[c] += Read::read(texels[i] + c * Read::size) * double(weight[i]);
            }
        }
    };

    static void run(const TriangleIter& k, const FaceData& data, int pixelBytes, int firstByte,
                    int nchan, double* sums, double& weightSum)
    {
        const float gscale = -0.5f * kKernelWidth * kKernelWidth;
        Sums s;
        s.n = Channels > 0 ? Channels : nchan;
        for (int c = 0; c < s.n; ++c)
            s.acc[c] = sums[c];
        s.weights = weightSum;
        int gathered = 0;
        // A constant face holds one pixel for all.
        const int texelStep = data.constant ? 0 : pixelBytes;
        for (int vi = std::max(k.v1, 0); vi < std::min(k.v2, k.rowlen); ++vi) {
            const int xw = k.rowlen - vi;
            const int x1 = std::max({k.u1, xw - k.w2, 0});
            const int x2 = std::min({k.u2, xw - k.w1, k.rowlen});
            if (x1 >= x2)
                continue;
            const float V = float(vi) - k.v;
            const uint8_t* p = data.pixel(x1, vi, pixelBytes) + firstByte;
            for (int x = x1; x < x2; ++x, p += texelStep) {
                const float U = float(x) - k.u;
                const float Q = k.A * U * U + (k.B * U + k.C * V) * V;
                s.exponents[gathered] = gscale * Q;
                s.texels[gathered] = p;
                gathered += int(Q < 1.0f);
                if (gathered == kBatch) {
                    s.add(gathered);
                    gathered = 0;
                }
            }
        }
        s.add(gathered);
        for (int c = 0; c < s.n; ++c)
            sums[c] = s.acc[c];
        weightSum = s.weights;
    }
};

class PtexTriangleFilter : public PtexFilter {
public:
    PtexTriangleFilter(PtexTexture* tex, const Options& opts)
        : _file(tex->file()), _opts(opts), _lastFace(tex->shareFile())
    {
    }

    bool eval(float* result, int firstChan, int nChannels, int faceid, float u, float v,
              float uw1, float vw1, float uw2, float vw2, float width, float blur) override
    {
        _nchan = channelsToFilter(_file, result, firstChan, nChannels, faceid);
        if (_nchan == 0)
            return false;
        _firstChan = firstChan;
        if (constantNeighbourhood(_file, result, firstChan, _nchan, faceid))
            return true;
        const FaceInfo& f = _file.faceInfo(faceid);
        const DataType dt = _file.dataType();
        u = std::clamp(u, 0.0f, 1.0f);
        v = std::clamp(v, 0.0f, 1.0f);
        if (!allFinite({u, v, uw1, vw1, uw2, vw2, width, blur}))
            return false;
        TriangleKernel k;
        buildKernel(k, u, v, uw1, vw1, uw2, vw2, width, blur, f.res);
        if (!allFinite({k.u1, k.v1, k.w1, k.u2, k.v2, k.w2, k.A, k.B, k.C}))
            return false;
        _weight = 0;
        clearSums(_result, _nchan);
        _ok = true;
        _depth = 0;
        splitAndApply(k, faceid, f);
        _lastFace.settle();
        if (!_ok || !(_weight > 0))
            return false;
        double scale = 1.0 / (_weight * double(oneValue(dt)));
        for (int c = 0; c < _nchan; ++c)
            result[c] = float(_result[c] * scale);
        return true;
    }

private:
    void buildKernel(TriangleKernel& k, float u, float v, float uw1, float vw1, float uw2,
                     float vw2, float width, float blur, Res faceRes)
    {
        const float sqrt3 = 1.7320508075688772f;
        // Ellipse A u^2 + B u v + C v^2 = AC - B^2 / 4 spanned by the two footprint vectors.
        float scaleAC = 0.25f * width * width;
        float scaleB = -2.0f * scaleAC;
        float A = (vw1 * vw1 + vw2 * vw2) * scaleAC;
        float B = (uw1 * vw1 + uw2 * vw2) * scaleB;
        float C = (uw1 * uw1 + uw2 * uw2) * scaleAC;
        // To the cartesian domain.
        float Ac = 0.75f * A;
        float Bc = float(sqrt3 / 2) * (B - A);
        float Cc = 0.25f * A - 0.5f * B + C;
        // Least blur that keeps the eccentricity bounded and the ellipse at least a texel.
        const float maxEcc = 15.0f;
        const float eccRatio = (maxEcc * maxEcc + 1.0f) / (maxEcc * maxEcc - 1.0f);
        float X = std::sqrt(squared(Ac - Cc) + squared(Bc));
        float b_e = 0.5f * (eccRatio * X - (Ac + Cc));
        float b_t = squared(0.5f / float(faceRes.u()));
        float b_b = 0.25f * blur * blur;
        float b = std::max(b_b, std::max(b_e, b_t));
        Ac += b;
        Cc += b;
        // Minor radius picks the resolution.
        float m = std::sqrt(2.0f * (Ac * Cc - 0.25f * Bc * Bc) / (Ac + Cc + X));
        int reslog2 = std::clamp(calcResFromWidth(2.0f * m), 0, int(kMaxResLog2));
        // Back to the triangular domain, scaled to the kernel's reach.
        A = float(4 / 3.0) * Ac;
        B = float(2 / sqrt3) * Bc + A;
        C = -0.25f * A + 0.5f * B + Cc;
        float scale = kKernelWidth * kKernelWidth;
        A *= scale;
        B *= scale;
        C *= scale;
        float uw = std::min(std::sqrt(C), 1.0f);
        float vw = std::min(std::sqrt(A), 1.0f);
        float ww = std::min(std::sqrt(A - B + C), 1.0f);
        float w = 1.0f - u - v;
        k.res = Res(reslog2, reslog2);
        k.u = u;
        k.v = v;
        k.u1 = u - uw; k.v1 = v - vw; k.w1 = w - ww;
        k.u2 = u + uw; k.v2 = v + vw; k.w2 = w + ww;
        // The ellipse equation divided through so that its right side is 1.
        float F = A * C - 0.25f * B * B;
        k.A = A / F;
        k.B = B / F;
        k.C = C / F;
    }

    void splitAndApply(TriangleKernel& k, int faceid, const FaceInfo& f)
    {
        if (++_depth > kMaxDepth) {
            _ok = false;
            --_depth;
            return;
        }
        TriangleKernel ka;
        if (k.u1 < 0 && f.adjface(2) >= 0) {
            k.split(0, ka);
            applyAcrossEdge(ka, f, 2);
        }
        if (k.v1 < 0 && f.adjface(0) >= 0) {
            k.split(1, ka);
            applyAcrossEdge(ka, f, 0);
        }
        if (k.w1 < 0 && f.adjface(1) >= 0) {
            k.split(2, ka);
            applyAcrossEdge(ka, f, 1);
        }
        apply(k, faceid, f);
        --_depth;
    }

    void applyAcrossEdge(TriangleKernel& k, const FaceInfo& f, int eid)
    {
        int afid = f.adjface(eid), aeid = f.adjedge(eid);
        if (aeid > 2)
            return;
        k.reorient(eid, aeid);
        splitAndApply(k, afid, _file.faceInfo(afid));
    }

    void apply(TriangleKernel& k, int faceid, const FaceInfo& f)
    {
        k.clampRes(f.res);
        k.clampExtent();
        TriangleIter even, odd;
        iterators(k, even, odd);
        if (!even.valid && !odd.valid)
            return;
        const FaceData* data = _lastFace.get(faceid, k.res);
        if (!data || (even.valid && !ready(even, *data)) || (odd.valid && !ready(odd, *data))) {
            _ok = false;
            return;
        }
        const auto add = loopFor<TexelsLoop>(_file.dataType(), _nchan);
        const int ps = _file.pixelSize(), firstByte = _firstChan * dataSize(_file.dataType());
        if (even.valid)
            add(even, *data, ps, firstByte, _nchan, _result, _weight);
        if (odd.valid)
            add(odd, *data, ps, firstByte, _nchan, _result, _weight);
    }

    static void iterators(const TriangleKernel& k, TriangleIter& ke, TriangleIter& ko)
    {
        const int resu = k.res.u();
        const float Finv = 1.0f / float(resu * resu);
        const float scale = float(resu), third = float(1 / 3.0);
        auto fill = [&](TriangleIter& it, float u, float v, float u1, float v1, float w1, float u2,
                        float v2, float w2, float A, float B, float C) {
            it.rowlen = resu;
            it.u = u * scale - third;
            it.v = v * scale - third;
            it.u1 = ceilToInt(u1 * scale - third);
            it.v1 = ceilToInt(v1 * scale - third);
            it.w1 = ceilToInt(w1 * scale - third);
            it.u2 = ceilToInt(u2 * scale - third);
            it.v2 = ceilToInt(v2 * scale - third);
            it.w2 = ceilToInt(w2 * scale - third);
            it.A = A * Finv;
            it.B = B * Finv;
            it.C = C * Finv;
            it.valid = it.u2 > it.u1 && it.v2 > it.v1 && it.w2 > it.w1;
        };
        fill(ke, k.u, k.v, k.u1, k.v1, k.w1, k.u2, k.v2, k.w2, k.A, k.B, k.C);
        // The upper triangles, stored mirrored across the diagonal, are the lower triangles of
        // the kernel flipped the same way (u' = 1 - v, v' = 1 - u, w' = -w).
        fill(ko, 1.0f - k.v, 1.0f - k.u, 1.0f - k.v2, 1.0f - k.u2, -k.w2, 1.0f - k.v1,
             1.0f - k.u1, -k.w1, k.C, k.B, k.A);
    }

    // Decodes what the iterator reads: its rows, and columns within its u range.
    static bool ready(const TriangleIter& k, const FaceData& data)
    {
        return data.ready(k.u1, k.v1, std::min(k.u2, k.rowlen), std::min(k.v2, k.rowlen));
    }

    PtexFile& _file;
    Options _opts;
    double _result[64] = {};
    double _weight = 0;
    int _firstChan = 0, _nchan = 0;
    bool _ok = true;
    int _depth = 0;
    LastFace _lastFace;
};

}  // namespace

PtexFilter* makeTriangleFilter(PtexTexture* tex, const PtexFilter::Options& opts)
{
    return new PtexTriangleFilter(tex, opts);
}

}  // namespace quilptex
