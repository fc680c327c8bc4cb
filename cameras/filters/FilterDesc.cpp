/*
 * Fills the parameter lists; the base constructor of FilterMitNetParams runs first, so "size"
 * comes before "blur" and "ringing".
 */
#include "cameras/filters/FilterDesc.h"

namespace QUtils {

FilterSizeParams::FilterSizeParams(float defaultSize) {
    addParamFloat("size", defaultSize, PARAM_SINGLE, "Filter width");
}

FilterMitNetParams::FilterMitNetParams() : FilterSizeParams(4.0f) {
    addParamFloat("blur", 1.0f / 3.0f);
    addParamFloat("ringing", 1.0f / 3.0f);
}

}  // namespace QUtils
