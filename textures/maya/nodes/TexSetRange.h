// "TexSetRange": a colour mapped linearly, channel by channel, from an old range onto a new one,
// without clamping. Every operand is a colour texture; unconnected ones are 0.
#pragma once

#include "framework/texture/QuilTexture.h"

namespace QUtils {

class TexSetRangeParams : public QuilParameterListDesc {
public:
    TexSetRangeParams();
};

class TexSetRange : public QuilTexture {
public:
    explicit TexSetRange(QuilPluginDesc* desc);

    AColor getTexColor(QuilContext& rc) override;
    // An estimate over all 64 combinations of the operands' range ends, every occurrence of an
    // operand chosen apart, so never narrower than the colours themselves.
    void getTexColorBounds(AColor& min, AColor& max) override;

private:
    TextureInterface* value = nullptr;
    TextureInterface* oldMin = nullptr;
    TextureInterface* oldMax = nullptr;
    TextureInterface* newMin = nullptr;
    TextureInterface* newMax = nullptr;
};

}  // namespace QUtils
