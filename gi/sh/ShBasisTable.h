// The SH values of a set of directions: the table that the exporter fills once per frame for its
// sample directions and the renderer for its light directions. All value blocks lie in one
// allocation of count * (order + 1)^2 floats and all band pointers in one allocation of
// count * (order + 1) pointers; direction(i) is that direction's band rows (ShBandRows.h), and
// direction(i)[0] read as an array is its coefficients in order k.
#pragma once

#include <cstdint>
#include <memory>

#include "qutils/Types.h"

namespace QUtils {

class ShBasisTable {
public:
    // The largest table a bake or a render builds: 2^28 floats (1 GiB); settings past it are
    // refused before anything is sized by them.
    static constexpr int64_t maxFloats = int64_t(1) << 28;
    static bool fits(int64_t count, int order) {
        const int64_t coefficients = (int64_t(order) + 1) * (int64_t(order) + 1);
        return count <= maxFloats / coefficients;
    }

    ShBasisTable() = default;
    ShBasisTable(const ShBasisTable&) = delete;
    ShBasisTable& operator=(const ShBasisTable&) = delete;

    // Room for count directions of bands 0 .. order (values zero); a negative count or order
    // leaves the table empty.
    void allocate(int count, int order);
    // Evaluates the basis at each of the count unit directions into its rows.
    void evaluate(const Vector* directions);
    void release();

    int count() const { return numDirections; }
    int order() const { return highestBand; }
    float* const* direction(int i) const { return rows[i]; }
    const float* coefficients(int i) const { return rows[i][0]; }

private:
    std::unique_ptr<float**[]> rows;
    int numDirections = 0;
    int highestBand = 0;
    std::unique_ptr<float[]> values;
    std::unique_ptr<float*[]> bandPointers;
};

}  // namespace QUtils
