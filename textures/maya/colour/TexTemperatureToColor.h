// "TexTemperatureToColor": the average of an input colour, scaled by "temperature", taken as a
// temperature in kelvin (at least 1000, at most 1e12) and returned as the blackbody colour
// normalised to a largest component of 1, with the input's alpha.
#pragma once

#include "framework/texture/QuilTexture.h"
#include "qutils/Parameters.h"

namespace QUtils {

class TexTemperatureToColorParams : public QuilParameterListDesc {
public:
    TexTemperatureToColorParams();
};

class TexTemperatureToColor : public QuilTexture {
public:
    static constexpr uint64_t pluginID = 2010101101;

    explicit TexTemperatureToColor(QuilPluginDesc* desc);

    void frameBegin(QuilRenderer* renderer) override;
    AColor getTexColor(QuilContext& rc) override;
    void getTexColorBounds(AColor& min, AColor& max) override;
    Vector getTexBumpVector(QuilContext& rc) override;

    // The normalised blackbody colour for input c and the factor.
    static AColor temperatureColor(const AColor& c, float factor);

private:
    TextureInterface* input = nullptr;
    float temperature = 1.0f;
};

}  // namespace QUtils
