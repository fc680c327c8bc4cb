// The importance table of a light texture: the texture presampled on a width x height grid,
// with a cumulative distribution over the texels of each row and one over the rows, so that a
// texel position (u, v) in the unit square is drawn with probability proportional to the
// texel's brightness (the mean of its three components), blended with a uniform choice by the
// adaptivity (0: uniform, 1: by brightness). Texel components that are not finite or lie below
// 0 are kept as 0 (emittedTexel). Rows are built in parallel on the work-sharing loop; sampling
// and lookup only read the table.
#pragma once

#include <cstddef>
#include <memory>

#include "qutils/Types.h"

namespace QUtils {

class ProgressCallback;
class ThreadManager;

// Colour of a texture at (u, v) of the unit square, evaluated on a worker of the build.
class BmpSampler {
public:
    virtual ~BmpSampler() {}
    // The two int arguments are read by no sampler of the rectangle; thread is the worker index.
    virtual void sample(Color& out, float u, float v, int unused1, int unused2, int thread) = 0;
};

class BmpTree {
public:
    BmpTree() = default;
    BmpTree(const BmpTree&) = delete;
    BmpTree& operator=(const BmpTree&) = delete;

    // Frees the old table, presamples sampler at the texel centres on threads workers of
    // manager (without one, on the calling thread) and returns the average texel value. Sizes
    // below 1 count as 1.
    float build(BmpSampler* sampler, int width, int height, float adaptivity, ThreadManager* manager, int threads,
                ProgressCallback* progress);
    // Draws (u, v) for uniform numbers (a, b): writes the point and the texel colour and returns
    // the inverse density of the draw (1e18 where the density is zero).
    float sample(float a, float b, float& u, float& v, Color& color) const;
    // Inverse density and texel colour at (u, v); (1, 1) falls into the last texel.
    float lookup(float u, float v, Color& color) const;
    void freeMem();

    int getWidth() const { return width; }

    // Presamples row j and builds its distribution (the work-sharing loop's body).
    void buildRow(int j, int worker);

private:
    double* rowCdf(int j) const { return cdf.get() + size_t(j) * size_t(width + 1); }
    const Color* rowTexels(int j) const { return texels.get() + size_t(j) * size_t(width); }
    // Row j's share of the blended row distribution and texel i's share of the row's, each
    // relative to a uniform choice (1: as likely as uniform).
    double rowShare(int j) const;
    double columnShare(int j, int i) const;

    double total = 0.0;
    std::unique_ptr<double[]> sums;    // per row, the sum of its texel values
    std::unique_ptr<double[]> starts;  // height + 1 blended row starts; the last is the total
    std::unique_ptr<double[]> cdf;     // per row, width + 1 blended cumulative values
    std::unique_ptr<Color[]> texels;   // per row, width colours
    BmpSampler* sampler = nullptr;
    int width = 0;
    int height = 0;
    float adaptivity = 1.0f;
};

}  // namespace QUtils
