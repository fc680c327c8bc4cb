// Float literals for OpenCL text. A finite value prints as the formats "%ff" (fixed) or "%gf"
// (shortest) would print it, in the "C" locale, except that "%gf" of a whole number gets ".0"
// ("0.0f", not "0f", which is no float literal); a value that is not finite prints as INFINITY,
// -INFINITY or NAN, the kernel language's own names.
#pragma once

#include <string>

namespace maxtex {

// "%ff": 0.500000f.
std::string oclFixed(float value);
// "%gf": 0.5f, 2.0f, 1e+20f.
std::string oclShortest(float value);
// "%f" without a suffix (a double literal the kernel compiler narrows): 0.500000.
std::string oclFixedNoSuffix(float value);

}  // namespace maxtex
