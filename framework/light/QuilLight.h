// The light plug-in base: a renderer plug-in that carries the light interface and the
// geometry-generator interface.
#pragma once

#include "framework/light/LightInterfaces.h"
#include "framework/plugin/QuilPlugin.h"

namespace QUtils {

class QuilLight : public QuilPlugin, public LightInterface, public GeomGenInterface {
public:
    explicit QuilLight(QuilPluginDesc* desc);
    ~QuilLight() override;

    // The light interface and the plug-in interface; other IDs go to the interface list.
    // The geometry-generator part is reached only by lights that answer it themselves.
    PluginInterface* getInterface(InterfaceID id) override;

    PluginBase* getPlugin() override { return this; }
};

}  // namespace QUtils
