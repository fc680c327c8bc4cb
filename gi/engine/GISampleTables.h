// The process-wide scrambled radical-inverse table of the GI renderer: 65536 base-2 entries of
// 16 bits, permuted digit by digit with a fixed generator, from which value() draws stratified
// numbers for an index pair and a dimension. The table is built once, by the first renderer's
// render begin, and only read afterwards.
#pragma once

#include <cstdint>

namespace QUtils {

class GISampleTables {
public:
    static constexpr int baseTwoSize = 65536;

    // Builds the table unless it is built already; safe to call from several threads at once.
    static void build();
    static bool isBuilt();
    // The table (valid once isBuilt()).
    static const uint16_t* baseTwo();
    // A number in [0, 1) for the index pair (a, b) and dimension c (32-bit wrap-around).
    static double value(uint32_t a, uint32_t b, uint32_t c);
};

}  // namespace QUtils
