// The textures a plain parameter value is bound as (a number in a float texture parameter, a
// colour or number in a colour texture parameter), and the default that an unset float texture
// parameter stands for. They have no owning plug-in; the GPU text of a given value is the constant
// itself, a default has none (as an unconnected texture).
#pragma once

#include "qutils/ShaderSource.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

class ConstantTexture {
public:
    virtual ~ConstantTexture() = default;
    // Whether the scene gave the value (a default has no GPU text).
    virtual bool given() const { return true; }
    // The GPU text of the output (see writeTextureSource); 0 and nothing written for another output.
    virtual int writeSource(const char* outputName, const char* resultVar, const char* target,
                            ShaderSource& source) const = 0;
};

class ConstantFloatTexture final : public TextureFloatInterface, public ConstantTexture {
public:
    PluginBase* getPlugin() override { return nullptr; }
    float getTexFloat(QuilContext&) override { return value; }
    void getTexFloatBounds(float& min, float& max) override { min = max = value; }
    int writeSource(const char* outputName, const char* resultVar, const char* target,
                    ShaderSource& source) const override;
    bool given() const override { return isGiven; }
    float value = 0.0f;
    bool isGiven = false;
};

class ConstantColorTexture final : public TextureInterface, public ConstantTexture {
public:
    PluginBase* getPlugin() override { return nullptr; }
    AColor getTexColor(QuilContext&) override { return value; }
    void getTexColorBounds(AColor& min, AColor& max) override { min = max = value; }
    int writeSource(const char* outputName, const char* resultVar, const char* target,
                    ShaderSource& source) const override;
    AColor value;
};

}  // namespace QUtils
