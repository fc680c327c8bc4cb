// One render thread's store of MatteFragments: recycled through a free list, freed with the
// manager. Used by its own thread only, so it takes no lock.
#pragma once

#include "framework/plugin/ObjectPool.h"
#include "materials/brdfs/wrapper/MatteFragment.h"

namespace QUtils {

class MatteFragmentManager : public FragmentManager {
public:
    // A cleared fragment (ID 0, colours black); never null (a failed block allocation throws).
    Fragment* newFragment() override;
    void releaseFragment(Fragment* fragment) override;
    int getNumOut() const { return fragments.objectsInUse(); }

private:
    ObjectPool<PoolElement<MatteFragment>> fragments;
};

}  // namespace QUtils
