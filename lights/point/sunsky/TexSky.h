/*
 * Declares a sky texture that colours rays with the daylight model. frameBegin fills the sun
 * description and readies the model for the frame, so it has to run before the colour, the bounds
 * or the shader source are asked for. The same object answers shading calls and, as an
 * RTTexInterface, hands out shader text with its data.
 */
#pragma once

#include "framework/texture/QuilTexture.h"
#include "lights/point/sunsky/SkyData.h"
#include "qutils/Parameters.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

class TexSkyParams : public QuilParameterListDesc {
public:
    TexSkyParams();
};

class TexSky : public QuilTexture, public RTTexInterface {
public:
    // Nine digits: the ID predates the ten-digit date IDs.
    static constexpr uint64_t pluginID = 200603080;

    explicit TexSky(QuilPluginDesc* desc);

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }

    // The description from the linked sun (or the texture's own parameters), then the model.
    void frameBegin(QuilRenderer* renderer) override;

    AColor getTexColor(QuilContext& rc) override;
    void getTexColorBounds(AColor& min, AColor& max) override;

    int getSource(const char* outputName, const char* resultVar, const char* target, ShaderSource& source,
                  OCLData& data) override;

private:
    SunDescription desc;
    _SkyData skyData;
    TraceTransform transform;
    // These defaults equal the ones a fresh SunDescription starts with.
    float turbidity = 3.0f, ozone = 0.35f, waterVapour = 2.0f, intensityMult = 1.0f, sizeMult = 1.0f;
    Vector upVector{0.0f, 0.0f, 1.0f};
    int skyModel = 0;
    float horizIllum = 25000.0f;
    int invisible = 0;
    QuilSunInterface* sunInterface = nullptr;
};

}  // namespace QUtils
