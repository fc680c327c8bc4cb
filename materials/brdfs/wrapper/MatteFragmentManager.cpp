/*
 * Lends out pooled fragments, clearing each on the way out because a recycled one may still hold
 * old colours.
 */
#include "materials/brdfs/wrapper/MatteFragmentManager.h"

namespace QUtils {

Fragment* MatteFragmentManager::newFragment() {
    PoolElement<MatteFragment>* fragment = fragments.take();
    fragment->clear();
    return fragment;
}

void MatteFragmentManager::releaseFragment(Fragment* fragment) {
    // The downcast is valid only for fragments that newFragment made.
    if (fragment) fragments.giveBack(static_cast<PoolElement<MatteFragment>*>(fragment));
}

}  // namespace QUtils
