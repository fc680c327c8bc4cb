/*
 * Answers rays flagged as reflection or refraction with opaque black and returns before the base
 * material is shaded; rays without either flag take MtlWrapper's path unchanged.
 */
#include "materials/brdfs/wrapper/MtlWrapperMaya.h"

#include "qutils/QuilContext.h"

namespace QUtils {

int MtlWrapperMaya::shade(QuilContext& sc) {
    if (sc.rayFlags & (QuilContext::RAY_REFLECT | QuilContext::RAY_REFRACT)) {
        setOpaqueBlack(sc);
        return 1;
    }
    return MtlWrapper::shade(sc);
}

}  // namespace QUtils
