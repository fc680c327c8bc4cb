// A voxel grid of a Maya fluid (densities or colours) and its lookups in the fluid's space, the
// unit cube centred at the origin: voxel i of n along an axis is centred at (i + 0.5)/n - 0.5.
// The linear lookup blends 8 voxels (4 in 2D), the quadratic one 27 (9 in 2D) with a uniform
// quadratic B-spline per axis; a grid with size_z below 2 ignores z. Points outside the cube,
// and every point of a grid without values, give the outside value.
//
// Every voxel index is clamped into the grid, so grids of one voxel along an axis read their
// only voxel; negative sizes, or sizes whose product (or size_x * size_y) does not fit 32 bits,
// make no grid.
#pragma once

#include "framework/plugin/RefArray.h"
#include "qutils/Types.h"

namespace QUtils {

template <class T>
class FluidGrid {
public:
    // Takes the values when their count is exactly sx * sy * sz; otherwise the grid is empty.
    void set(int sx, int sy, int sz, int interpolation, const RefArray<T>& list, const T& outsideValue);
    void release() { values.release(); }

    T lookup(const TracePoint& p) const;
    // The outside value and every value of the grid, per component.
    void range(T& min, T& max) const;

    bool empty() const { return values.count <= 0; }

private:
    T linear(float x, float y, float z) const;
    T quadratic(float x, float y, float z) const;
    const T& at(int ix, int iy, int iz) const { return values.data[ix + sizeX * iy + stride * iz]; }

    int sizeX = 0, sizeY = 0, sizeZ = 0, stride = 0;
    int interpolationType = 0;
    RefArray<T> values;
    T outside{};
};

extern template class FluidGrid<float>;
extern template class FluidGrid<Color>;

}  // namespace QUtils
