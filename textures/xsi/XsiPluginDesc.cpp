/*
 * Matches interface IDs for a descriptor, refusing ID 0, and registers its filled parameter
 * description.
 */
#include "textures/xsi/XsiPluginDesc.h"

int XsiPluginDesc::supportsInterface(InterfaceID id) {
    return id == InterfaceIDs::QuilPlugin || (extraInterface != 0 && id == extraInterface);
}

void XsiPluginDesc::publish(QUtils::QuilParameterListDesc& params) {
    paramDesc = &params;
    LibDesc::addDescriptor(this);
}
