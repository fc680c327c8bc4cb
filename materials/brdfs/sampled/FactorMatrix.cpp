/*
 * Holds the matrix's storage and the few operations the factorisation needs. Capacity is tracked
 * apart from the row and column counts, so resizing within it reuses the block and the repeated
 * products of a factorisation stop allocating after the first round. Copies go through resize as
 * well, which leaves it the one place that allocates.
 */
#include "materials/brdfs/sampled/FactorMatrix.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "framework/plugin/Allocation.h"

namespace QUtils {

FactorMatrix::FactorMatrix(const FactorMatrix& other) { *this = other; }

FactorMatrix& FactorMatrix::operator=(const FactorMatrix& other) {
    if (this == &other) return *this;
    resize(other.rowCount, other.columnCount, false);
    if (!empty()) std::memcpy(data, other.data, rowCount * columnCount * sizeof(float));
    return *this;
}

FactorMatrix::~FactorMatrix() { release(); }

void FactorMatrix::release() {
    std::free(data);
    data = nullptr;
    rowCount = columnCount = capacity = 0;
}

void FactorMatrix::swap(FactorMatrix& other) noexcept {
    std::swap(rowCount, other.rowCount);
    std::swap(columnCount, other.columnCount);
    std::swap(capacity, other.capacity);
    std::swap(data, other.data);
}

void FactorMatrix::resize(size_t rows, size_t columns, bool zeroFill) {
    const size_t count = rows * columns;
    if (count > capacity) {
        const size_t bytes = count * sizeof(float);
        // The new block is obtained before the old one is freed, so a failed allocation leaves the
        // matrix as it was. Old entries are not carried over.
        float* grown = static_cast<float*>(rawAllocate(bytes));
        if (!grown) throwAllocationFailure(bytes);
        std::free(data);
        data = grown;
        capacity = count;
    }
    rowCount = rows;
    columnCount = columns;
    if (zeroFill && count) std::memset(data, 0, count * sizeof(float));
}

void FactorMatrix::fillRandom(FactorRandom& random) {
    const size_t count = rowCount * columnCount;
    // Draws of 0 and 32767 give exactly 0 and 1; an entry that starts at 0 stays 0 under
    // multiplicative updates.
    for (size_t i = 0; i < count; ++i) data[i] = float(random.next()) / float(FactorRandom::maxValue);
}

float FactorMatrix::rowSum(size_t i) const {
    float sum = 0.0f;
    const float* r = row(i);
    for (size_t j = 0; j < columnCount; ++j) sum += r[j];
    return sum;
}

void FactorMatrix::product(const FactorMatrix& a, const FactorMatrix& b, FactorMatrix& result) {
    if (a.columnCount != b.rowCount) {
        result.resize(0, 0, false);
        return;
    }
    // result must be neither a nor b, as this clears it before they are read.
    result.resize(a.rowCount, b.columnCount, true);
    for (size_t i = 0; i < a.rowCount; ++i) {
        float* out = result.row(i);
        const float* left = a.row(i);
        for (size_t k = 0; k < a.columnCount; ++k) {
            const float w = left[k];
            const float* right = b.row(k);
            for (size_t j = 0; j < b.columnCount; ++j) out[j] += w * right[j];
        }
    }
}

}  // namespace QUtils
