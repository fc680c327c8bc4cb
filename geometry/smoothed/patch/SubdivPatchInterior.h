// Base of the interior elements, which compute every grid point strictly inside a patch.
#pragma once

#include "geometry/smoothed/patch/SubdivPatchElement.h"

namespace QUtils {

template <class T, int N>
class SubdivPatchInterior : public SubdivPatchElement<T, N> {};

}  // namespace QUtils
