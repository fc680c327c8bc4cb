// The output objects of TexFloatOp: one float texture per result, each holding float_a and
// float_b as captured at frame begin. An unconnected operand reads as the default its output
// states (0 for float_a; 0 or 1 for float_b), with that single value as its range and a zero
// bump vector.
#pragma once

#include "qutils/TextureInterfaces.h"
#include "textures/single/sampler/OperatorMath.h"

namespace samplerops {

class FloatPairTex : public QUtils::TextureFloatInterface {
public:
    explicit FloatPairTex(float unconnectedB) : defaultB(unconnectedB) {}
    PluginBase* getPlugin() override { return nullptr; }
    void capture(QUtils::TextureFloatInterface* a, QUtils::TextureFloatInterface* b) {
        floatA = a;
        floatB = b;
    }

protected:
    float valueA(QUtils::QuilContext& rc) const;
    float valueB(QUtils::QuilContext& rc) const;
    Range rangeA() const { return floatRange(floatA, 0.0f); }
    Range rangeB() const { return floatRange(floatB, defaultB); }
    // d(a * b) = da * b + db * a.
    QUtils::Vector productGradient(QUtils::QuilContext& rc, float a, float b) const;

    QUtils::TextureFloatInterface* floatA = nullptr;
    QUtils::TextureFloatInterface* floatB = nullptr;
    float defaultB;
};

#define SAMPLEROPS_FLOAT_OUTPUT(Name, defaultB)                                   \
    class Name : public FloatPairTex {                                            \
    public:                                                                       \
        Name() : FloatPairTex(defaultB) {}                                        \
        float getTexFloat(QUtils::QuilContext& rc) override;                      \
        void getTexFloatBounds(float& min, float& max) override;                  \
        QUtils::Vector getTexBumpVector(QUtils::QuilContext& rc) override;        \
    };

SAMPLEROPS_FLOAT_OUTPUT(ProdTex, 0.0f)
SAMPLEROPS_FLOAT_OUTPUT(RatioTex, 1.0f)
SAMPLEROPS_FLOAT_OUTPUT(FloatAddTex, 0.0f)
SAMPLEROPS_FLOAT_OUTPUT(FloatSubTex, 0.0f)
SAMPLEROPS_FLOAT_OUTPUT(FloatPowTex, 1.0f)
SAMPLEROPS_FLOAT_OUTPUT(FloatSinTex, 1.0f)
SAMPLEROPS_FLOAT_OUTPUT(FloatCosTex, 1.0f)
SAMPLEROPS_FLOAT_OUTPUT(FloatMinTex, 1.0f)
SAMPLEROPS_FLOAT_OUTPUT(FloatMaxTex, 1.0f)

#undef SAMPLEROPS_FLOAT_OUTPUT

}  // namespace samplerops
