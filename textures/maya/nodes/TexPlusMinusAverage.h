// "TexPlusMinusAverage": sums, subtracts from the first or averages the entries of three input
// lists (floats in input1D, colours in input2D and input3D), one result per list offered as the
// outputs output1D, output2D and output3D. The node itself is no texture.
#pragma once

#include "framework/plugin/QuilPlugin.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

class TexPlusMinusAverageParams : public QuilParameterListDesc {
public:
    TexPlusMinusAverageParams();
};

// Output over input1D. Reads the list and the operation through pointers into the node, so it
// sees the values of the last frame begin; entries are looked up at every evaluation.
class TexPlusMinusAverage1d final : public TextureFloatInterface {
public:
    TexPlusMinusAverage1d(const QuilPluginList& list, const int& operation) : list(list), operation(operation) {}
    PluginBase* getPlugin() override { return nullptr; }
    float getTexFloat(QuilContext& rc) override;
    void getTexFloatBounds(float& min, float& max) override;

private:
    const QuilPluginList& list;
    const int& operation;
};

// Output over input2D or input3D: all four channels, alpha included, combine alike. An entry
// that is null or no colour texture (a UVW generator included) adds nothing but counts.
class TexPlusMinusAverage3d final : public TextureInterface {
public:
    TexPlusMinusAverage3d(const QuilPluginList& list, const int& operation) : list(list), operation(operation) {}
    PluginBase* getPlugin() override { return nullptr; }
    AColor getTexColor(QuilContext& rc) override;
    void getTexColorBounds(AColor& min, AColor& max) override;

private:
    const QuilPluginList& list;
    const int& operation;
};

class TexPlusMinusAverage : public QuilPlugin {
public:
    explicit TexPlusMinusAverage(QuilPluginDesc* desc);

private:
    int operation = 1;
    QuilPluginList input1D, input2D, input3D;
    TexPlusMinusAverage1d output1D{input1D, operation};
    TexPlusMinusAverage3d output2D{input2D, operation};
    TexPlusMinusAverage3d output3D{input3D, operation};
};

}  // namespace QUtils
