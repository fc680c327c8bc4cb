// Low-discrepancy sample values shared by the stand-in's sampling loops.
#pragma once

namespace QUtils {

// Radical inverse of i in the given base: the digits of i mirrored behind the point.
float radicalInverse(unsigned i, unsigned base);

}  // namespace QUtils
