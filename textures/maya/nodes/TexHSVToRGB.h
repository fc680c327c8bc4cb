// "TexHSVToRGB": an HSV colour (hue in degrees in r, saturation in g, value in b) back to RGB;
// alpha passes. Hues above 360 give black; saturation is limited to 1 from above only.
#pragma once

#include "framework/texture/QuilTexture.h"

namespace QUtils {

class TexHSVToRGBParams : public QuilParameterListDesc {
public:
    TexHSVToRGBParams();
};

class TexHSVToRGB : public QuilTexture {
public:
    explicit TexHSVToRGB(QuilPluginDesc* desc);

    AColor getTexColor(QuilContext& rc) override;
    // Each end of the input's range converted by itself; not sorted.
    void getTexColorBounds(AColor& min, AColor& max) override;

    static AColor toRGB(const AColor& hsv);

private:
    TextureInterface* inHsv = nullptr;
};

}  // namespace QUtils
