/*
 * Stores a block of voxel values and reads it at arbitrary points by blending neighbouring voxels.
 * A grid has to be filled through set, whose size and count checks are what let the lookups index
 * the array without further bounds tests. A lookup turns each coordinate into clamped voxel
 * indices plus a weight, then blends along x, then y, then z. Any axis that reports the point as
 * outside ends the lookup with the outside value.
 */
#include "textures/maya/fluid/FluidGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace QUtils {

namespace {

// Needs n of at least 1; with n = 1 every index becomes 0.
inline int clampIndex(int i, int n) { return std::min(std::max(i, 0), n - 1); }

// The two voxels and the weight of the second along one axis of n voxels; false outside.
struct LinearAxis {
    int i0, i1;
    float w;
};

// Voxel centres lie at half-integers of c. With coord 0.1 and n = 4, c is 2.4, between the centres
// 1.5 and 2.5, so the voxels are 1 and 2 and w is 0.9.
bool linearAxis(float coord, int n, LinearAxis& a) {
    const float c = (coord + 0.5f) * float(n);
    // Written as a negation so that a NaN coordinate also counts as outside.
    if (!(c >= 0.0f) || c > float(n)) return false;
    int i;
    float w;
    if (c <= 0.5f) {
        i = 0;
        w = 0.0f;
    } else if (c >= float(n) - 0.5f) {
        // Within half a voxel of the far face the last voxel is held constant: i + 1 is n - 1 with
        // full weight. For n = 1, i is -1 and the clamp below brings it to 0.
        i = n - 2;
        w = 1.0f;
    } else {
        const float shifted = c - 0.5f;
        const float lower = std::floor(shifted);
        i = int(lower);
        if (i < 0 || i + 1 >= n) return false;
        w = shifted - lower;
    }
    a.i0 = clampIndex(i, n);
    a.i1 = clampIndex(i + 1, n);
    a.w = w;
    return true;
}

// The three neighbours and the spline parameter along one axis; false outside.
struct QuadraticAxis {
    int i[3];
    float t;
};

// The middle neighbour is the voxel containing the point, and t is the position inside it: coord
// 0.1 with n = 4 gives c = 2.4, voxels 1, 2, 3 and t = 0.4.
bool quadraticAxis(float coord, int n, QuadraticAxis& q) {
    const float c = (coord + 0.5f) * float(n);
    if (!(c >= 0.0f) || c > float(n)) return false;
    const float lower = std::floor(c);
    const int i = int(lower);
    // The far face itself, c equal to n, passes the test above but is outside here, while
    // linearAxis accepts it.
    if (i >= n) return false;
    q.t = c - lower;
    q.i[0] = clampIndex(i - 1, n);
    q.i[1] = clampIndex(i, n);
    q.i[2] = clampIndex(i + 1, n);
    return true;
}

template <class T>
T lerp(const T& a, const T& b, float w) {
    return a * (1.0f - w) + b * w;
}

// The weights are (1 - t)^2 / 2, 1/2 + t - t^2 and t^2 / 2, which sum to 1; t = 0.4 gives 0.18,
// 0.74 and 0.08. At t = 1 the result is (b + c) / 2, which the next voxel also gives at t = 0, so
// there is no step at voxel borders.
template <class T>
T spline(const T& a, const T& b, const T& c, float t) {
    return (a + b) * 0.5f + (b - a) * t + ((a + c) * 0.5f - b) * (t * t);
}

inline void widen(float v, float& lo, float& hi) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
}

inline void widen(const Color& v, Color& lo, Color& hi) {
    for (int k = 0; k < 3; ++k) widen(v[k], lo[k], hi[k]);
}

}  // namespace

template <class T>
void FluidGrid<T>::set(int sx, int sy, int sz, int interpolation, const RefArray<T>& list, const T& outsideValue) {
    // Stored before the checks, so a rejected grid still answers with this call's outside value.
    outside = outsideValue;
    interpolationType = interpolation;
    // The slice stride must fit too: with size_z 0 the total is 0 whatever the slice. The signs
    // and the slice are checked before the total is formed, which then stays below 2^62.
    const int64_t slice = int64_t(sx) * int64_t(sy);
    const bool validSlice = sx >= 0 && sy >= 0 && sz >= 0 && slice <= INT32_MAX;
    const int64_t total = validSlice ? slice * int64_t(sz) : -1;
    if (!validSlice || total > INT32_MAX || list.count != total) {
        values.release();
        sizeX = sizeY = sizeZ = stride = 0;
        return;
    }
    values = list;
    sizeX = sx;
    sizeY = sy;
    sizeZ = sz;
    stride = sx * sy;
}

template <class T>
T FluidGrid<T>::lookup(const TracePoint& p) const {
    if (empty()) return outside;
    const float x = float(p.x), y = float(p.y), z = float(p.z);
    return interpolationType == 1 ? quadratic(x, y, z) : linear(x, y, z);
}

template <class T>
T FluidGrid<T>::linear(float x, float y, float z) const {
    LinearAxis ax, ay, az{0, 0, 0.0f};
    if (!linearAxis(x, sizeX, ax) || !linearAxis(y, sizeY, ay)) return outside;
    // A non-empty grid below two slices has exactly one, so slice 0 is read and z is never tested.
    const bool volume = sizeZ >= 2;
    if (volume && !linearAxis(z, sizeZ, az)) return outside;
    auto slice = [&](int iz) {
        return lerp(lerp(at(ax.i0, ay.i0, iz), at(ax.i1, ay.i0, iz), ax.w),
                    lerp(at(ax.i0, ay.i1, iz), at(ax.i1, ay.i1, iz), ax.w), ay.w);
    };
    return volume ? lerp(slice(az.i0), slice(az.i1), az.w) : slice(0);
}

template <class T>
T FluidGrid<T>::quadratic(float x, float y, float z) const {
    QuadraticAxis qx, qy, qz{{0, 0, 0}, 0.0f};
    if (!quadraticAxis(x, sizeX, qx) || !quadraticAxis(y, sizeY, qy)) return outside;
    const bool volume = sizeZ >= 2;
    if (volume && !quadraticAxis(z, sizeZ, qz)) return outside;
    auto row = [&](int iy, int iz) { return spline(at(qx.i[0], iy, iz), at(qx.i[1], iy, iz), at(qx.i[2], iy, iz), qx.t); };
    auto slice = [&](int iz) { return spline(row(qy.i[0], iz), row(qy.i[1], iz), row(qy.i[2], iz), qy.t); };
    return volume ? spline(slice(qz.i[0]), slice(qz.i[1]), slice(qz.i[2]), qz.t) : slice(0);
}

template <class T>
void FluidGrid<T>::range(T& min, T& max) const {
    // Starting from the outside value covers points off the grid. Both blends use non-negative
    // weights that sum to 1, so apart from rounding no lookup leaves this range.
    min = max = outside;
    for (int i = 0; i < values.count; ++i) widen(values.data[i], min, max);
}

// These match the extern declarations in the header; another element type needs its own line in
// both places.
template class FluidGrid<float>;
template class FluidGrid<Color>;

}  // namespace QUtils
