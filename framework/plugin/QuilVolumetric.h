// Base of volumetric plug-ins, beside the material base of QuilPlugin.h: the plug-in with its
// volumetric interface ("EXT_VOLUMETRIC"), which is also the volume the plug-in carries (the
// interface hands out that volume and takes nothing back). A derived class overrides the
// volume's three operations and frame begin and end. Inline, so that only libraries that make
// volumetric plug-ins meet the core's volume.
#pragma once

#include "framework/plugin/QuilPlugin.h"
#include "qutils/MaterialServices.h"

namespace QUtils {

class QuilVolumetric : public QuilPlugin, public VolumetricInterface {
public:
    explicit QuilVolumetric(QuilPluginDesc* desc) : QuilPlugin(desc) {}

    // The volumetric interface, then the plug-in interface, then the object's list.
    PluginInterface* getInterface(InterfaceID id) override {
        if (id == VolumetricInterface::ID) return static_cast<VolumetricInterface*>(this);
        return QuilPlugin::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }
};

}  // namespace QUtils
