// TexScalarMathBasic: add, subtract, multiply, divide, minimum or maximum of two float inputs,
// clipped from above by "max_displacement" unless it is -1.
#include <algorithm>
#include <cmath>

#include "framework/texture/QuilTexture.h"
#include "textures/single/common/ColorInputs.h"
#include "textures/single/sampler/OperatorMath.h"
#include "textures/xsi/XsiDescriptors.h"
#include "textures/xsi/XsiDisplacementClip.h"

using namespace QUtils;

namespace {

using Operation = float (*)(float a, float b);

// Evaluates one of six two-operand functions on a pair of float inputs. The operation number is
// turned into a function pointer once per frame in frameBegin, and both the lookup and the bounds
// query then call through that pointer. Both send what they compute through the same upper clip.
float add(float a, float b) { return a + b; }
float subtract(float a, float b) { return a - b; }
float multiply(float a, float b) { return a * b; }
// A divisor of magnitude below 1e-6 gives 0 rather than a huge or infinite quotient: 5 / 1e-7
// returns 0, while 5 / 1e-5 returns about 500000.
float divide(float a, float b) { return std::fabs(b) < 1e-6f ? 0.0f : a / b; }
float minimum(float a, float b) { return std::min(a, b); }
float maximum(float a, float b) { return std::max(a, b); }

// The position in this table is the value of "op", from 0 for add to 5 for maximum, so reordering
// it changes what existing scenes compute. The range check in frameBegin follows the table's size.
const Operation operations[] = {add, subtract, multiply, divide, minimum, maximum};

}  // namespace

class TexScalarMathBasic : public QuilTextureFloat {
public:
    explicit TexScalarMathBasic(QuilPluginDesc* desc) : QuilTextureFloat(desc) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("op", &op);
        params->setParamCache("input1", &input1);
        params->setParamCache("input2", &input2);
        params->setParamCache("max_displacement", &maxDisplacement);
    }

    // An operation number outside the table keeps the operation chosen before.
    void frameBegin(QuilRenderer* renderer) override {
        QuilTextureFloat::frameBegin(renderer);
        if (op >= 0 && op < int(sizeof(operations) / sizeof(operations[0]))) operation = operations[op];
    }

    float getTexFloat(QuilContext& rc) override {
        // The pointer is still null if no frame has yet begun with a valid operation number, and
        // the result is then 0 before clipping. An input that is not connected counts as 0.
        const float r = operation ? operation(floatOr(input1, rc, 0.0f), floatOr(input2, rc, 0.0f)) : 0.0f;
        return clippedDisplacement(r, maxDisplacement);
    }

    void getTexFloatBounds(float& min, float& max) override {
        min = max = 0.0f;
        if (!operation) return;
        const samplerops::Range a = samplerops::floatRange(input1, 0.0f), b = samplerops::floatRange(input2, 0.0f);
        // Evaluates the operation at the four corners of the input ranges. Multiplying [-1, 2] by
        // [3, 4] gives -3, -4, 6 and 8, so the range is -4 to 8.
        const samplerops::Range r = samplerops::hull4(operation(a.lo, b.lo), operation(a.lo, b.hi),
                                                      operation(a.hi, b.lo), operation(a.hi, b.hi));
        // The ends take the same clip as getTexFloat, which keeps the bounds in step with the
        // clipped values.
        min = clippedDisplacement(r.lo, maxDisplacement);
        max = clippedDisplacement(r.hi, maxDisplacement);
    }

private:
    int op = 0;
    TextureFloatInterface* input1 = nullptr;
    TextureFloatInterface* input2 = nullptr;
    float maxDisplacement = -1.0f;
    Operation operation = nullptr;
};

TexScalarMathBasicDesc::TexScalarMathBasicDesc()
    : XsiPluginDesc(2008030757, "TexScalarMathBasic", TextureInterfaceIDs::TextureFloat) {
    params.addParamInt("op", 0, -1, "Operation: Add(), Subtract(), Multiply(), Divide(), Minimum(), Maximum()");
    params.addParamTextureFloat("input1", -1, "The first scalar input");
    params.addParamTextureFloat("input2", -1, "The second scalar input");
    params.addParamFloat("max_displacement", -1.0f, -1,
                         "Specifies the maximum displacement value.  If the displacement value is higher than the "
                         "Max Displacement value, displacement will be clipped");
    publish(params);
}

Plugin* TexScalarMathBasicDesc::newPlugin(PluginBase*) { return new TexScalarMathBasic(this); }
