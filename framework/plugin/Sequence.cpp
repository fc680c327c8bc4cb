/*
 * Raises block allocation failure as a string literal, which std::exception handlers miss.
 */
#include "framework/plugin/Sequence.h"

namespace QUtils {

void throwSequenceBlockFailure() {
    throw "[_SequenceBlock] Could not allocate memory";
}

}  // namespace QUtils
