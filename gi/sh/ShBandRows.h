// Spherical-harmonics values of one direction (or any per-(l, m) table), stored band by band.
// Band l is a row of 2l + 1 floats addressed by m = -l .. l; it begins at index l * l of one block
// of (order + 1)^2 floats, and its band pointer points at the entry m = 0 (index l * l + l). The
// block read from its start is therefore in coefficient order k = l * l + l + m.
#pragma once

#include <memory>

namespace QUtils {

// Number of coefficients of a full set of bands 0 .. order.
inline int shCoefficientCount(int order) { return (order + 1) * (order + 1); }

// Points rows[l] at the entry m = 0 of band l of block, for l = 0 .. order.
inline void pointShBands(float* block, int order, float** rows) {
    for (int l = 0; l <= order; ++l) rows[l] = block + l * l + l;
}

class ShBandRows {
public:
    ShBandRows() = default;
    explicit ShBandRows(int order) { allocate(order); }

    // A zeroed block for bands 0 .. order; a negative order leaves the rows empty.
    void allocate(int order);
    void release();

    bool empty() const { return !values; }
    int order() const { return highestBand; }
    float* const* bands() const { return rows.get(); }
    float* coefficients() const { return values.get(); }
    float& at(int l, int m) const { return rows[l][m]; }

private:
    int highestBand = -1;
    std::unique_ptr<float[]> values;
    std::unique_ptr<float*[]> rows;
};

}  // namespace QUtils
