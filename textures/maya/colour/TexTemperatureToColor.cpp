#include "textures/maya/colour/TexTemperatureToColor.h"

#include <algorithm>

#include "qutils/QuilRenderer.h"
#include "textures/maya/colour/Blackbody.h"

namespace QUtils {

TexTemperatureToColorParams::TexTemperatureToColorParams() {
    addParamTexture("input");
    addParamFloat("temperature", 1.0f, 1);
    addOutputParamTexture("color");
}

TexTemperatureToColor::TexTemperatureToColor(QuilPluginDesc* desc) : QuilTexture(desc) {
    QuilParameterList* params = getParameterList();
    params->setParamCache("input", &input);
    params->setOutputParamCache("color", static_cast<TextureInterface*>(this));
}

AColor TexTemperatureToColor::temperatureColor(const AColor& c, float factor) {
    // Below 1000 K (zero and negative averages included) the exponent and the normalisations
    // would not stay finite; nor would the Planck terms above 1e15 K, where the normalised
    // colour has long reached its limit.
    const float T = std::min(std::max((c.color.r + c.color.g + c.color.b) / 3.0f * factor, 1000.0f), 1e15f);
    const Color rgb = blackbodyToRGB(T);
    const float M = std::max(rgb.r, std::max(rgb.g, rgb.b));
    return AColor(std::max(rgb.r / M, 0.0f), std::max(rgb.g / M, 0.0f), std::max(rgb.b / M, 0.0f), c.alpha);
}

void TexTemperatureToColor::frameBegin(QuilRenderer* renderer) {
    QuilTexture::frameBegin(renderer);
    // "temperature" is registered as a one-element list: its first value is the factor, the
    // registered default 1 while the scene sets none.
    const double t = renderer->getFrameData()->frameTime;
    QuilPluginParameter* factor = getParameter("temperature");
    temperature = factor && factor->getCount(t) != 0 ? factor->getFloat(0, t) : 1.0f;
}

AColor TexTemperatureToColor::getTexColor(QuilContext& rc) {
    if (!input)
        return AColor(0.0f, 0.0f, 0.0f, 1.0f);
    return temperatureColor(input->getTexColor(rc), temperature);
}

void TexTemperatureToColor::getTexColorBounds(AColor& min, AColor& max) {
    if (!input) {
        min = max = AColor(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    input->getTexColorBounds(min, max);
    min = temperatureColor(min, temperature);
    max = temperatureColor(max, temperature);
}

Vector TexTemperatureToColor::getTexBumpVector(QuilContext& rc) {
    return input ? input->getTexBumpVector(rc) : Vector(0.0f, 0.0f, 0.0f);
}

}  // namespace QUtils
