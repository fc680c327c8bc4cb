// "TexCondition2": one of two colours by a comparison of two float terms, with a tolerance of
// 1e-6. Only the chosen colour is evaluated; its alpha passes.
#pragma once

#include "framework/texture/QuilTexture.h"

namespace QUtils {

class TexCondition2Params : public QuilParameterListDesc {
public:
    TexCondition2Params();
};

class TexCondition2 : public QuilTexture {
public:
    explicit TexCondition2(QuilPluginDesc* desc);

    AColor getTexColor(QuilContext& rc) override;
    // The union of both branches, whatever the terms.
    void getTexColorBounds(AColor& min, AColor& max) override;

    // Whether a <operation> b holds; never for an operation outside 0 to 5.
    static bool holds(int operation, float a, float b);

private:
    int operation = 0;
    TextureFloatInterface* firstTerm = nullptr;
    TextureFloatInterface* secondTerm = nullptr;
    TextureInterface* colorIfTrue = nullptr;
    TextureInterface* colorIfFalse = nullptr;
};

}  // namespace QUtils
