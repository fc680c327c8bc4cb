// "TexCompMax": two colour textures combined channel by channel, alpha included, by one of
// seven operators; the bump vector follows the operator's derivative.
#include "maxcompat/textures/TexCompMax.h"

#include <cmath>

#include "maxcompat/textures/TextureInputs.h"

using namespace QUtils;
using namespace maxtex;

namespace {

// The enumerators are the numbers of the "operator" parameter, so their order must not change. A
// new one also needs a case in applyChannel and getBumpVector, and validOperator if it follows
// Maximum.
enum Operator { Add, Subtract, Difference, Multiply, Divide, Minimum, Maximum };

bool validOperator(int op) { return op >= Add && op <= Maximum; }

float applyChannel(int op, float a, float b) {
    switch (op) {
        case Add: return a + b;
        case Subtract: return a - b;
        case Difference: return std::fabs(a - b);
        case Multiply: return a * b;
        // Nearly equal operands give 1, which covers 0 / 0, and so does a divisor near 0: 6 / 2 is
        // 3, but 5 / 0 is 1.
        case Divide: return std::fabs(a - b) < 1e-12f || std::fabs(b) < 1e-12f ? 1.0f : a / b;
        case Minimum: return min2(a, b);
        case Maximum: return max2(a, b);
        default: return 0.0f;
    }
}

// Alpha gets no special treatment: adding two opaque colours gives alpha 2, subtracting them gives
// 0.
AColor apply(int op, const AColor& a, const AColor& b) {
    AColor r;
    for (int i = 0; i < 4; ++i) channel(r, i) = applyChannel(op, channel(a, i), channel(b, i));
    return r;
}

class TexCompMax : public CommonTexture {
public:
    explicit TexCompMax(QuilPluginDesc* desc) : CommonTexture(desc, 0) {
        QuilParameterList* list = getParameterList();
        list->setParamCache("sourceA", &sourceA);
        list->setParamCache("sourceB", &sourceB);
        list->setParamCache("operator", &op);
    }

    AColor getColorValid(QuilContext& rc, bool* valid) override {
        const AColor a = colorOr(sourceA, rc, AColor()), b = colorOr(sourceB, rc, AColor());
        *valid = validOperator(op);
        // An unknown operator yields 0 in each channel, and the caller learns of it through valid.
        return apply(op, a, b);
    }

    void getColorBounds(AColor& min, AColor& max) override {
        AColor aLo, aHi, bLo, bHi;
        boundsOr(sourceA, aLo, aHi, AColor());
        boundsOr(sourceB, bLo, bHi, AColor());
        // Negative factors can put the extremes of a product at any corner. For a from -1 to 2 and
        // b from -3 to 4 the products are 3, -4, -6 and 8, so the range is -6 to 8.
        const AColor c0 = apply(op, aLo, bLo), c1 = apply(op, aLo, bHi), c2 = apply(op, aHi, bLo),
                     c3 = apply(op, aHi, bHi);
        for (int i = 0; i < 4; ++i) {
            channel(min, i) = min4(channel(c0, i), channel(c1, i), channel(c2, i), channel(c3, i));
            channel(max, i) = max4(channel(c0, i), channel(c1, i), channel(c2, i), channel(c3, i));
        }
    }

    // valid is written only for an unknown operator, so the caller has to set it beforehand. The
    // intensities stand in for the colours, since a single vector cannot follow the channels
    // separately.
    Vector getBumpVector(QuilContext& rc, bool* valid) override {
        const Vector ba = bumpOf(sourceA, rc), bb = bumpOf(sourceB, rc);
        const float ia = sourceA ? intensity(sourceA->getTexColor(rc)) : 0.0f;
        const float ib = sourceB ? intensity(sourceB->getTexColor(rc)) : 0.0f;
        switch (op) {
            case Add: return ba + bb;
            case Subtract: return ba - bb;
            case Difference: return ia > ib ? ba - bb : bb - ba;
            // Product rule: with intensities 0.5 and 0.2, the bump of A counts 0.2 and that of B
            // 0.5.
            case Multiply: return ba * ib + bb * ia;
            case Divide:
                // Same thresholds as in applyChannel, where the quotient is the constant 1 and so
                // has no slope.
                if (std::fabs(ia - ib) < 1e-12f || std::fabs(ib) < 1e-12f) return Vector();
                return (ba * ib - bb * ia) / (ib * ib);
            // The bump comes from one texture as a whole, chosen by intensity, although the colour
            // may mix channels of both. On a tie B is taken, here and for Maximum.
            case Minimum: return ia < ib ? ba : bb;
            case Maximum: return ia > ib ? ba : bb;
            default: *valid = false; return Vector();
        }
    }

private:
    TextureInterface* sourceA = nullptr;
    TextureInterface* sourceB = nullptr;
    // A plain int, because the parameter can hold numbers outside the enumeration.
    int op = Add;
};

}  // namespace

TexCompMaxDesc::TexCompMaxDesc() : MaxPluginDesc(2009040156, "TexCompMax", MaxInterfaceSet::ColorTexture) {
    params.addParamTexture("sourceA", PARAM_SINGLE, "Left hand side texture.");
    params.addParamTexture("sourceB", PARAM_SINGLE, "Right hand side texture.");
    params.addParamInt("operator", 0, PARAM_SINGLE,
                       "0:Add, 1:Subtract, 2:Difference, 3:Multiply, 4:Divide, 5:Minimum, 6:Maximum");
    publish(params);
}

Plugin* TexCompMaxDesc::newPlugin(PluginBase*) { return new TexCompMax(this); }
