// The diffuse sampler of the subsurface-scattering materials: MyDiffuseBRDF unchanged; only the
// plug-in's fill differs (a back-side colour pass).
#pragma once

#include "materials/brdfs/common/MyDiffuseBRDF.h"

namespace QUtils {

class MyDiffuseBRDF_forSSS : public MyDiffuseBRDF {};

}  // namespace QUtils
