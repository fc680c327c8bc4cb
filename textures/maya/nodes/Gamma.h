// "MayaGamma": a colour raised channel by channel to the reciprocal of a gamma colour. The only
// utility node that describes itself to the material description.
#pragma once

#include "framework/texture/QuilTexture.h"

namespace QUtils {

class GammaParams : public QuilParameterListDesc {
public:
    GammaParams();
};

class Gamma : public QuilTexture, public RTTexInterface {
public:
    explicit Gamma(QuilPluginDesc* desc);

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }

    AColor getTexColor(QuilContext& rc) override;
    void getTexColorBounds(AColor& min, AColor& max) override;
    // "MaterialDescriptor" only: the input's own text, then "gamma <1 / mean gamma>".
    int getSource(const char* outputName, const char* resultVar, const char* target, ShaderSource& source,
                  OCLData& data) override;

private:
    TextureInterface* input = nullptr;
    TextureInterface* gamma = nullptr;
};

}  // namespace QUtils
