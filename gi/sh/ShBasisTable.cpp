/*
 * Lays out one block of values and one of band pointers for many directions, then fills them
 * through evalShBasis. allocate must come before evaluate, which does nothing on an empty table.
 */
#include "gi/sh/ShBasisTable.h"

#include <cstring>

#include "gi/sh/ShBasis.h"

namespace QUtils {

void ShBasisTable::allocate(int count, int order) {
    release();
    highestBand = order < 0 ? 0 : order;
    if (count <= 0 || order < 0) return;
    // Sizes are widened to size_t here so that the products with count are not formed in int.
    const size_t perDirection = static_cast<size_t>(shCoefficientCount(order));
    const size_t bands = static_cast<size_t>(order) + 1;
    values.reset(new float[count * perDirection]);
    std::memset(values.get(), 0, sizeof(float) * count * perDirection);
    bandPointers.reset(new float*[count * bands]);
    rows.reset(new float**[count]);
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
        rows[i] = bandPointers.get() + i * bands;
        pointShBands(values.get() + i * perDirection, order, rows[i]);
    }
    numDirections = count;
}

void ShBasisTable::evaluate(const Vector* directions) {
    if (numDirections == 0) return;
    // One set of tables serves all directions, so the square roots are computed once per call.
    ShRecurrenceTables tables;
    tables.build(highestBand);
    for (int i = 0; i < numDirections; ++i)
        evalShBasis(directions[i].x, directions[i].y, directions[i].z, tables, highestBand, rows[i]);
}

void ShBasisTable::release() {
    numDirections = 0;
    values.reset();
    bandPointers.reset();
    rows.reset();
}

}  // namespace QUtils
