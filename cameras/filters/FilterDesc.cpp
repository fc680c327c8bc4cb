#include "cameras/filters/FilterDesc.h"

#include "framework/plugin/RenderSettings.h"

namespace QUtils {

FilterDesc::FilterDesc(uint64_t pluginID, const char* name, QuilParameterListDesc* params)
    : QuilPluginDesc(params), pluginID(pluginID), name(name) {
    LibDesc::addDescriptor(this);
}

int FilterDesc::supportsInterface(InterfaceID id) {
    return id == ::InterfaceIDs::RenderSettings || id == ::InterfaceIDs::QuilPlugin;
}

FilterSizeParams::FilterSizeParams(float defaultSize) {
    addParamFloat("size", defaultSize, PARAM_SINGLE, "Filter width");
}

FilterMitNetParams::FilterMitNetParams() : FilterSizeParams(4.0f) {
    addParamFloat("blur", 1.0f / 3.0f);
    addParamFloat("ringing", 1.0f / 3.0f);
}

}  // namespace QUtils
