// A dense row-major float matrix for the factorisation of measured BRDF tables. Storage comes
// from the run-time heap; a failed allocation writes the framework's heap report and throws its
// text. Sizes are size_t throughout; the caller bounds them.
#pragma once

#include <cstddef>

#include "materials/brdfs/sampled/FactorRandom.h"

namespace QUtils {

class FactorMatrix {
public:
    FactorMatrix() {}
    FactorMatrix(const FactorMatrix& other);
    FactorMatrix& operator=(const FactorMatrix& other);
    // Moves hand the storage over (a build's matrices take their place without copies).
    FactorMatrix(FactorMatrix&& other) noexcept { swap(other); }
    FactorMatrix& operator=(FactorMatrix&& other) noexcept {
        swap(other);
        return *this;
    }
    ~FactorMatrix();

    // Sets the counts; reallocates only when the capacity is too small. With zeroFill every
    // entry becomes 0, otherwise the entries are unspecified.
    void resize(size_t rows, size_t columns, bool zeroFill);
    // Every entry a value of random in 0..1 (its draw / 32767), row by row.
    void fillRandom(FactorRandom& random);
    // Frees the storage; the matrix is then empty.
    void release();
    void swap(FactorMatrix& other) noexcept;

    // result = a b, zero-filled first; an empty result when the inner sizes differ.
    static void product(const FactorMatrix& a, const FactorMatrix& b, FactorMatrix& result);

    size_t rows() const { return rowCount; }
    size_t columns() const { return columnCount; }
    bool empty() const { return rowCount == 0 || columnCount == 0; }
    float* row(size_t i) { return data + i * columnCount; }
    const float* row(size_t i) const { return data + i * columnCount; }
    float& at(size_t i, size_t j) { return data[i * columnCount + j]; }
    float at(size_t i, size_t j) const { return data[i * columnCount + j]; }
    float rowSum(size_t i) const;

private:
    size_t rowCount = 0, columnCount = 0, capacity = 0;
    float* data = nullptr;
};

}  // namespace QUtils
