// Base of the BSDF plug-ins: a renderer plug-in with the "EXT_BSDF" interface part, whose
// newBSDF and deleteBSDF the derived plug-in supplies (from per-render-thread pools).
#pragma once

#include "framework/plugin/QuilPlugin.h"

namespace QUtils {

class QuilBSDF : public QuilPlugin, public BSDFInterface {
public:
    explicit QuilBSDF(QuilPluginDesc* desc) : QuilPlugin(desc) {}

    // 0x77770020 the BSDF part, 0x7776FFFF the parameter interface (both only with high word 0);
    // every other ID goes to the interface list.
    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }
};

}  // namespace QUtils
