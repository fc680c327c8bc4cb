// A separable filter kernel over one face's texel grid: weights along u and v at a resolution,
// with the operations that carry it across face edges and corners (split, merge, rotate, change
// resolution). Weights always start at index 0 of their arrays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ptex/PtexFile.h"

namespace quilptex {

struct PtexSeparableKernel;

// The texel loops a kernel applies for one data type and channel range, picked once for the many
// kernels of a look-up (or of look-ups with the same channels) rather than at every face.
struct PtexTexelLoops {
    typedef void RowsFn(double* result, const PtexSeparableKernel& k, const float* kv, int rows,
                        const uint8_t* first, size_t rowBytes, int pixelBytes, int nchan);
    typedef void ConstantFn(double* result, const uint8_t* pixel, int nchan, double w);
    // A kernel of at most four by four texels within one band of rows, its sums unrolled for
    // its size.
    typedef void SmallFn(double* result, const PtexSeparableKernel& k, const uint8_t* first,
                         size_t rowBytes, int pixelBytes);

    PtexTexelLoops() = default;
    PtexTexelLoops(DataType dt, int firstChan, int nchan, int ntxchan);

    int firstChan = -1, nchan = 0;
    int firstByte = 0, pixelBytes = 0;  // of the first channel in a texel; of a texel
    RowsFn* rows = nullptr;
    ConstantFn* constant = nullptr;
    SmallFn* small = nullptr;  // null for more than four channels
};

struct PtexSeparableKernel {
    static constexpr int kmax = 48;  // room for the widest kernel doubled twice
    Res res;
    int u = 0, v = 0, uw = 0, vw = 0;
    bool overflow = false;  // set when a resolution change would not fit the arrays
    // Only the first uw (vw) weights are meaningful; the rest is never read, so a kernel is
    // not cleared before it is built or split into.
    float ku[kmax], kv[kmax];

    // False when the kernel's resolution or extent cannot be applied (a looping adjacency).
    // The tests combined without branches: a negative resolution is a large unsigned one.
    bool usable() const
    {
        return !overflow & (unsigned(uint8_t(res.ulog2)) <= kMaxResLog2 + 1) &
               (unsigned(uint8_t(res.vlog2)) <= kMaxResLog2 + 1);
    }

    float weight() const;
    // Drops zero weights at either end of both axes (keeping one), moving the kernel's origin.
    void stripZeros()
    {
        const bool uEnds = zeroEnd(ku, uw), vEnds = zeroEnd(kv, vw);
        if (uEnds | vEnds)
            stripZeroEnds();
    }
    void mergeL(bool keep);
    void mergeR(bool keep);
    void mergeB(bool keep);
    void mergeT(bool keep);
    void splitL(PtexSeparableKernel& k);
    void splitR(PtexSeparableKernel& k);
    void splitB(PtexSeparableKernel& k);
    void splitT(PtexSeparableKernel& k);
    void rotate(int rot);  // quarter turns counter-clockwise
    void upresU();
    void upresV();
    void downresU();
    void downresV();
    bool adjustMainToSubface(int eid);
    void adjustSubfaceToMain(int eid);
    float makeSymmetric(float initialWeight);

    // Adds the kernel-weighted raw texels of a face (or tile-free face data) to result; the
    // texel loops (picked once for a data type and channel range) are compiled for each data type
    // and for one to four channels.
    void apply(double* result, const FaceData& data, const PtexTexelLoops& loops) const;

private:
    // Whether a kernel of more than one weight has a zero at either end, without branches.
    static bool zeroEnd(const float* k, int w)
    {
        return (w > 1) & ((k[0] == 0) | (k[w > 1 ? w - 1 : 0] == 0));
    }
    void copyTo(PtexSeparableKernel& k) const;
    void stripZeroEnds();
    void flipU();
    void flipV();
    void swapUV();
};

}  // namespace quilptex
