// Which sides a single-sided sampler of the DarkTree material answers: the side rule that the
// mirror, the self-illumination layer and the layered BSDF share.
#pragma once

namespace QUtils {

// Two-sided (singleSided 0): every side but 1. Single-sided: side 0 only when not flipped, any
// other side only when flipped.
inline bool sideRuleAnswers(int side, int singleSided, int flipped) {
    if (!singleSided) return side != 1;
    return side == 0 ? flipped == 0 : flipped != 0;
}

}  // namespace QUtils
