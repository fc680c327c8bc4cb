// The output objects of TexAColorOp: one texture per result of the colour operator. Each keeps
// copies of the input references it reads (captured at frame begin) and evaluates them on every
// call, at the caller's shading context. A = color_a * mult_a and B = color_b * mult_b (all four
// channels); GA, GB are the intensities of the unscaled colours times their multipliers, the
// scalars whose gradients the bump vectors are.
#pragma once

#include "qutils/TextureInterfaces.h"

namespace samplerops {

struct ColorOpInputs {
    QUtils::TextureInterface* colorA = nullptr;
    QUtils::TextureInterface* colorB = nullptr;
    QUtils::TextureFloatInterface* multA = nullptr;
    QUtils::TextureFloatInterface* multB = nullptr;
    QUtils::TextureFloatInterface* resultAlpha = nullptr;
};

// Colour outputs over both inputs; they belong to no plug-in.
class ColorPairTex : public QUtils::TextureInterface {
public:
    PluginBase* getPlugin() override { return nullptr; }
    void capture(const ColorOpInputs& in) { inputs = in; }

protected:
    ColorOpInputs inputs;
};

class ColorProdTex : public ColorPairTex {
public:
    QUtils::AColor getTexColor(QUtils::QuilContext& rc) override;
    void getTexColorBounds(QUtils::AColor& min, QUtils::AColor& max) override;
    QUtils::Vector getTexBumpVector(QUtils::QuilContext& rc) override;
};

class ColorDivTex : public ColorPairTex {
public:
    QUtils::AColor getTexColor(QUtils::QuilContext& rc) override;
    void getTexColorBounds(QUtils::AColor& min, QUtils::AColor& max) override;
    QUtils::Vector getTexBumpVector(QUtils::QuilContext& rc) override;
};

class ColorMinTex : public ColorPairTex {
public:
    QUtils::AColor getTexColor(QUtils::QuilContext& rc) override;
    void getTexColorBounds(QUtils::AColor& min, QUtils::AColor& max) override;
    QUtils::Vector getTexBumpVector(QUtils::QuilContext& rc) override;
};

class ColorMaxTex : public ColorPairTex {
public:
    QUtils::AColor getTexColor(QUtils::QuilContext& rc) override;
    void getTexColorBounds(QUtils::AColor& min, QUtils::AColor& max) override;
    QUtils::Vector getTexBumpVector(QUtils::QuilContext& rc) override;
};

class ColorAddTex : public ColorPairTex {
public:
    QUtils::AColor getTexColor(QUtils::QuilContext& rc) override;
    void getTexColorBounds(QUtils::AColor& min, QUtils::AColor& max) override;
    QUtils::Vector getTexBumpVector(QUtils::QuilContext& rc) override;
};

class ColorSubTex : public ColorPairTex {
public:
    QUtils::AColor getTexColor(QUtils::QuilContext& rc) override;
    void getTexColorBounds(QUtils::AColor& min, QUtils::AColor& max) override;
    QUtils::Vector getTexBumpVector(QUtils::QuilContext& rc) override;
};

// |A - B|; its bounds are those of the difference.
class ColorDiffTex : public ColorPairTex {
public:
    QUtils::AColor getTexColor(QUtils::QuilContext& rc) override;
    void getTexColorBounds(QUtils::AColor& min, QUtils::AColor& max) override;
    QUtils::Vector getTexBumpVector(QUtils::QuilContext& rc) override;
};

// One scaled colour (result_a or result_b): its colour, multiplier and the result alpha.
class ColorMulTex : public QUtils::TextureInterface {
public:
    PluginBase* getPlugin() override { return nullptr; }
    void capture(QUtils::TextureInterface* c, QUtils::TextureFloatInterface* m, QUtils::TextureFloatInterface* a) {
        color = c;
        mult = m;
        resultAlpha = a;
    }
    QUtils::AColor getTexColor(QUtils::QuilContext& rc) override;
    void getTexColorBounds(QUtils::AColor& min, QUtils::AColor& max) override;
    QUtils::Vector getTexBumpVector(QUtils::QuilContext& rc) override;

private:
    QUtils::TextureInterface* color = nullptr;
    QUtils::TextureFloatInterface* mult = nullptr;
    QUtils::TextureFloatInterface* resultAlpha = nullptr;
};

// powf(A, mult_b) per colour channel; reads color_a, mult_a, mult_b and the result alpha.
class ColorPowTex : public ColorPairTex {
public:
    QUtils::AColor getTexColor(QUtils::QuilContext& rc) override;
    void getTexColorBounds(QUtils::AColor& min, QUtils::AColor& max) override;
};

// One channel of A (0 red .. 3 alpha) as a float texture; reads color_a and mult_a.
class ColorChannelTex : public QUtils::TextureFloatInterface {
public:
    explicit ColorChannelTex(int channel) : channelIndex(channel) {}
    PluginBase* getPlugin() override { return nullptr; }
    void capture(QUtils::TextureInterface* c, QUtils::TextureFloatInterface* m) {
        color = c;
        mult = m;
    }
    float getTexFloat(QUtils::QuilContext& rc) override;
    void getTexFloatBounds(float& min, float& max) override;
    // The gradient of the first scaled operand for the colour channels, zero for alpha.
    QUtils::Vector getTexBumpVector(QUtils::QuilContext& rc) override;

protected:
    int channelIndex;
    QUtils::TextureInterface* color = nullptr;
    QUtils::TextureFloatInterface* mult = nullptr;
};

class RTex : public PluginBase, public ColorChannelTex {
public:
    RTex() : ColorChannelTex(0) {}
    PluginBase* getPlugin() override { return nullptr; }
};
class GTex : public ColorChannelTex {
public:
    GTex() : ColorChannelTex(1) {}
};
class BTex : public ColorChannelTex {
public:
    BTex() : ColorChannelTex(2) {}
};
class ATex : public ColorChannelTex {
public:
    ATex() : ColorChannelTex(3) {}
};

// mult_a * intensity(color_a). It is an object of its own: its float texture and its GPU path
// both answer it as their owner, so the GPU path is reached from the float texture.
class ITex : public PluginBase, public QUtils::TextureFloatInterface, public QUtils::RTTexInterface {
public:
    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return static_cast<PluginBase*>(this); }
    void capture(QUtils::TextureInterface* c, QUtils::TextureFloatInterface* m) {
        color = c;
        mult = m;
    }
    float getTexFloat(QUtils::QuilContext& rc) override;
    void getTexFloatBounds(float& min, float& max) override;
    QUtils::Vector getTexBumpVector(QUtils::QuilContext& rc) override;
    // "float" for the material description: the source of color_a.
    int getSource(const char* outputName, const char* resultVar, const char* target, QUtils::ShaderSource& source,
                  QUtils::OCLData& data) override;

private:
    QUtils::TextureInterface* color = nullptr;
    QUtils::TextureFloatInterface* mult = nullptr;
};

}  // namespace samplerops
