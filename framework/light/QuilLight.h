// The light plug-in base: a renderer plug-in that carries the light interface and the
// geometry-generator interface.
#pragma once

#include <climits>

#include "framework/light/LightInterfaces.h"
#include "framework/plugin/QuilPlugin.h"

namespace QUtils {

// The n x n samples or photons of a subdivision count, saturated at the largest int: a count of
// 46341 or more squares past it.
inline int squaredSubdivs(int n) {
    const long long square = static_cast<long long>(n) * n;
    return square > INT_MAX ? INT_MAX : static_cast<int>(square);
}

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
