/*
 * Hands out the surface properties part of the object by its ID and leaves other interface IDs to
 * PluginBase.
 */
#include "materials/brdfs/wrapper/WrapperParams.h"

namespace QUtils {

PluginInterface* WrapperParams::getInterface(InterfaceID id) {
    if (id == DefaultQuilSurfaceProperties::ID) return static_cast<DefaultQuilSurfaceProperties*>(this);
    return PluginBase::getInterface(id);
}

}  // namespace QUtils
