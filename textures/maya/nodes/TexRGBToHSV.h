// "TexRGBToHSV": hue in degrees (0 to 360) in r, saturation in g, value in b; alpha passes.
#pragma once

#include "framework/texture/QuilTexture.h"

namespace QUtils {

class TexRGBToHSVParams : public QuilParameterListDesc {
public:
    TexRGBToHSVParams();
};

class TexRGBToHSV : public QuilTexture {
public:
    explicit TexRGBToHSV(QuilPluginDesc* desc);

    AColor getTexColor(QuilContext& rc) override;
    // Each end of the input's range converted by itself; not sorted.
    void getTexColorBounds(AColor& min, AColor& max) override;

    static AColor toHSV(const AColor& rgb);

private:
    TextureInterface* inRgb = nullptr;
};

}  // namespace QUtils
