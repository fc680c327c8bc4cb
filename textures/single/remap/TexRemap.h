// TexRemap: maps an input value or colour through key curves. Its float output ("out_value")
// remaps the input value through the float curve; its colour output ("out_color") remaps by
// "type": the value into a colour ramp (0), red, green and blue through three curves (1), or
// hue, saturation and value through three curves (2). Inputs are normalised by input_min ..
// input_max, results scaled into output_min .. output_max.
#pragma once

#include "framework/plugin/QuilPlugin.h"
#include "qutils/TextureInterfaces.h"
#include "textures/single/remap/RemapCurve.h"

class TexRemap;

// The two outputs: interfaces of the remap object that belong to no plug-in, so releasing them
// does nothing.
class RemapColorOutput : public QUtils::TextureInterface {
public:
    QUtils::AColor getTexColor(QUtils::QuilContext& rc) override;
    void getTexColorBounds(QUtils::AColor& min, QUtils::AColor& max) override;
    PluginBase* getPlugin() override { return nullptr; }
    TexRemap* owner = nullptr;
};

class RemapValueOutput : public QUtils::TextureFloatInterface {
public:
    float getTexFloat(QUtils::QuilContext& rc) override;
    void getTexFloatBounds(float& min, float& max) override;
    PluginBase* getPlugin() override { return nullptr; }
    TexRemap* owner = nullptr;
};

class TexRemap : public QUtils::QuilPlugin {
public:
    enum Type { REMAP_VALUE = 0, REMAP_COLOR = 1, REMAP_HSV = 2 };

    explicit TexRemap(QUtils::QuilPluginDesc* desc);

    PluginInterface* getInterface(InterfaceID id) override;
    void frameBegin(QUtils::QuilRenderer* renderer) override;

    float remapValue(QUtils::QuilContext& rc);
    void remapValueRange(float& min, float& max);
    QUtils::AColor remapColor(QUtils::QuilContext& rc);
    void remapColorRange(QUtils::AColor& min, QUtils::AColor& max);

private:
    float outputMap(float y) const { return (1.0f - y) * outputMin + y * outputMax; }
    float normalize(float x) const { return (x - inputMin) / (inputMax - inputMin); }
    // The input value normalised and biased.
    float biasedInput(QUtils::QuilContext& rc);
    QUtils::AColor inputColor(QUtils::QuilContext& rc);
    QUtils::AColor remapHSV(QUtils::QuilContext& rc);

    RemapColorOutput colorOutput;
    RemapValueOutput valueOutput;
    QUtils::TextureFloatInterface* inputValue;
    QUtils::TextureInterface* inputColorTex;
    int type;
    float inputBias;
    float biasExponent;
    float inputMin, inputMax, outputMin, outputMax;
    int alphaFromIntensity;
    RemapCurve floatCurve, colorCurve, redCurve, greenCurve, blueCurve, hueCurve, saturationCurve, valueCurve;
};
