// The shading point seen from a directional light: textures of the light evaluated while it
// is installed see (x, y, 0) of the point in the light's frame.
#pragma once

#include "qutils/MappedSurface.h"
#include "qutils/ShadeData.h"

namespace QUtils {

class LightDirectSurface : public QuilShadeData, public MappedSurface {
public:
    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }

    // The light frame's inverse as the basis, with the uvw of the hit point.
    Transform getUVWTransform(const QuilContext& rc, int channel) override;
    Vector getUVW(const QuilContext& rc, int channel) override;
    float getUVWWeight(const QuilContext& rc, int channel) override { return 0.0f; }

    TraceTransform worldToLight;
};

// Installs a surface as the context's shade data for one scope, then puts the previous back.
class ShadeDataScope {
public:
    ShadeDataScope(QuilContext& sc, PluginBase* data);
    ~ShadeDataScope();
    ShadeDataScope(const ShadeDataScope&) = delete;
    ShadeDataScope& operator=(const ShadeDataScope&) = delete;

private:
    QuilContext& context;
    PluginBase* previous;
};

}  // namespace QUtils
