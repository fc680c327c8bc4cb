/*
 * Answers two interface IDs with this object cast to the matching base, and passes others to
 * PluginBase.
 */
#include "materials/main/core/QuilBSDF.h"

namespace QUtils {

PluginInterface* QuilBSDF::getInterface(InterfaceID id) {
    if (id == InterfaceIDs::BSDF) return static_cast<BSDFInterface*>(this);
    if (id == InterfaceIDs::QuilPlugin) return static_cast<QuilPluginInterface*>(this);
    return PluginBase::getInterface(id);
}

}  // namespace QUtils
