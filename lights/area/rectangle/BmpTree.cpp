/*
 * Draws texels with a chance that follows their brightness by inverting cumulative sums, first
 * over the rows and then along the chosen row. The build fills each row on its own and then chains
 * the row sums into row starts. Drawing and lookup only read the finished arrays, so a build or a
 * free must not overlap them. Both report density relative to a uniform choice, from the product
 * of a row share and a column share.
 */
#include "lights/area/rectangle/BmpTree.h"

#include <algorithm>
#include <cmath>

#include "lights/area/common/EmittedTexel.h"
#include "lights/area/rectangle/BuildLoop.h"

namespace QUtils {

namespace {

constexpr float ZERO_DENSITY = 1e18f;

// The interval [values[k], values[k + 1]) of an increasing array of n + 1 values that holds x;
// -1 when none does.
int findInterval(const double* values, int n, double x) {
    // upper_bound steps past equal values, so an interval of zero width is not picked: for the
    // values 0, 0, 2 and x = 0 the result is 1, the interval that has width.
    const double* end = values + n + 1;
    const int k = int(std::upper_bound(values, end, x) - values) - 1;
    return (k >= 0 && k < n && x < values[k + 1]) ? k : -1;
}

float inverseDensity(double share) { return share < 1e-12 ? ZERO_DENSITY : float(1.0 / share); }

}  // namespace

void BmpTree::freeMem() {
    sums.reset();
    starts.reset();
    cdf.reset();
    texels.reset();
    total = 0.0;
    width = height = 0;
}

float BmpTree::build(BmpSampler* source, int w, int h, float x, ThreadManager* manager, int threads,
                     ProgressCallback* progress) {
    freeMem();
    sampler = source;
    adaptivity = x;
    const int newWidth = std::max(1, w), newHeight = std::max(1, h);
    const size_t rows = size_t(newHeight);
    sums.reset(new double[rows]);
    starts.reset(new double[rows + 1]);
    cdf.reset(new double[rows * size_t(newWidth + 1)]);
    texels.reset(new Color[rows * size_t(newWidth)]);
    width = newWidth;
    height = newHeight;

    // The row builder reads the sizes, arrays and adaptivity from the table, so all of them are
    // set before the loop starts.
    BuildLoop loop(*this);
    loop.execute(manager, height, threads, progress, 0);

    total = 0.0;
    for (int j = 0; j < height; ++j) {
        starts[j] = total;
        total += sums[j];
    }
    starts[height] = total;
    // With row sums 1 and 3 and x = 0.5, the total is 4 and the second start moves from 1 to 0.5 *
    // 2 + 0.5 * 1 = 1.5.
    for (int j = 0; j < height; ++j)
        starts[j] = (1.0 - x) * (double(j) * total / double(height)) + double(x) * starts[j];
    return float(total / (double(width) * double(height)));
}

void BmpTree::buildRow(int j, int worker) {
    double* c = rowCdf(j);
    Color* row = texels.get() + size_t(j) * size_t(width);
    const float v = (float(j) + 0.5f) / float(height);
    double d = 0.0;
    for (int i = 0; i < width; ++i) {
        Color& t = row[i];
        t = Color();
        if (sampler)
            sampler->sample(t, (float(i) + 0.5f) / float(width), v, 0, 0, worker);
        t = emittedTexel(t);
        c[i] = d;
        d += (double(t.r) + double(t.g) + double(t.b)) / 3.0;
    }
    c[width] = d;
    sums[j] = d;
    const double x = adaptivity;
    for (int i = 0; i < width; ++i)
        c[i] = x * c[i] + (1.0 - x) * (double(i) * d / double(width));
}

double BmpTree::rowShare(int j) const {
    return total != 0.0 ? (starts[j + 1] - starts[j]) * double(height) / total : 0.0;
}

double BmpTree::columnShare(int j, int i) const {
    const double* c = rowCdf(j);
    return sums[j] != 0.0 ? (c[i + 1] - c[i]) * double(width) / sums[j] : 0.0;
}

float BmpTree::sample(float a, float b, float& u, float& v, Color& color) const {
    color = Color();
    if (height == 0) {
        u = a, v = b;
        return ZERO_DENSITY;
    }
    const double d = std::max(0.0, double(b) * total);
    // An all-black table has total 0, so d < total fails, the last row is taken and the zero
    // shares end in the value 1e18.
    const int j = d < total ? findInterval(starts.get(), height, d) : height - 1;
    if (j < 0) {
        u = a, v = b;
        return 1.0f;
    }
    const double rowSpan = starts[j + 1] - starts[j];
    // What is left of b places the point inside the row: with starts 0, 1.5, 4 and b = 0.5, d is
    // 2, row 1 is taken, g is 0.2 and v is 0.6.
    const double g = rowSpan != 0.0 ? (d - starts[j]) / rowSpan : 0.0;
    const double h = rowShare(j);
    v = float((double(j) + g) / double(height));

    const double* c = rowCdf(j);
    const double m = std::max(0.0, double(a) * sums[j]);
    const int i = m < sums[j] ? findInterval(c, width, m) : width - 1;
    if (i < 0) {
        u = a;
        return float(h);
    }
    const double columnSpan = c[i + 1] - c[i];
    const double f = columnSpan != 0.0 ? (m - c[i]) / columnSpan : 0.0;
    u = float((double(i) + f) / double(width));
    color = rowTexels(j)[i];
    return inverseDensity(h * columnShare(j, i));
}

float BmpTree::lookup(float u, float v, Color& color) const {
    color = Color();
    if (height == 0)
        return ZERO_DENSITY;
    const int j = std::min(height - 1, std::max(0, int(std::floor(double(height) * double(v)))));
    const int i = std::min(width - 1, std::max(0, int(std::floor(double(width) * double(u)))));
    color = rowTexels(j)[i];
    return inverseDensity(rowShare(j) * columnShare(j, i));
}

}  // namespace QUtils
