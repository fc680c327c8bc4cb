// Non-negative matrix factorisation M ~ W H by multiplicative updates, from a random start.
#pragma once

#include "materials/brdfs/sampled/FactorMatrix.h"

namespace QUtils {

// W gets M's rows and k columns, H k rows and M's columns, both filled from random (W first).
// Then at most maxIter - 1 rounds, each an H pass and a W pass, until no factor of H moves by
// more than tolerance (relative) and no entry of W by more than tolerance. Entries of W H that
// are exactly 0 are left out of the sums; a row of H that sums to 0 leaves its column of W as
// it is. With M non-negative every factor stays non-negative. k of 0 or below gives empty
// factors. Returns the final iteration counter (1 when no round ran).
int factorBRDFTable(const FactorMatrix& m, int k, float tolerance, int maxIter, FactorMatrix& w, FactorMatrix& h,
                    FactorRandom& random);

}  // namespace QUtils
