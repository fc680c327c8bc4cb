// The extra outputs of every common texture ("out_transparency", "out_alpha",
// "out_intensity"). Each evaluates its owner's colour interface, so it sees the adjusted and
// cached colour: reading several outputs at one shading point evaluates the texture once.
#pragma once

#include "qutils/TextureInterfaces.h"

class CommonTransparencyTex : public QUtils::TextureInterface {
public:
    PluginBase* getPlugin() override { return nullptr; }
    // (1 - a, 1 - a, 1 - a, 1) with a the owner's alpha.
    QUtils::AColor getTexColor(QUtils::QuilContext& rc) override;
    void getTexColorBounds(QUtils::AColor& min, QUtils::AColor& max) override;
    QUtils::Vector getTexBumpVector(QUtils::QuilContext& rc) override;

    QUtils::TextureInterface* owner = nullptr;
};

class CommonAlphaTex : public QUtils::TextureFloatInterface {
public:
    PluginBase* getPlugin() override { return nullptr; }
    float getTexFloat(QUtils::QuilContext& rc) override;
    void getTexFloatBounds(float& min, float& max) override;

    QUtils::TextureInterface* owner = nullptr;
};

// A small object of its own (not a plug-in), so that it can offer the GPU path beside the
// float value through its own interface lookup.
class CommonIntensTex : public PluginBase, public QUtils::TextureFloatInterface, public QUtils::RTTexInterface {
public:
    PluginBase* getPlugin() override { return this; }
    PluginInterface* getInterface(InterfaceID id) override;

    // (r + g + b) / 3 of the owner's colour, finite for every finite colour (FiniteColorMath.h).
    float getTexFloat(QUtils::QuilContext& rc) override;
    void getTexFloatBounds(float& min, float& max) override;
    QUtils::Vector getTexBumpVector(QUtils::QuilContext& rc) override;

    // Only the material description is answered: it is the owner's colour source.
    int getSource(const char* outputName, const char* resultVar, const char* target,
                  QUtils::ShaderSource& source, QUtils::OCLData& data) override;

    QUtils::TextureInterface* owner = nullptr;
};
