/*
 * Combines two colours channel by channel in an output object that the node also forwards to. The
 * node's parameters reach that object only in frameBegin, so a changed input or operation takes
 * effect at the next frame begin. Evaluation and bounds switch on the same operation and use the
 * same white fallback; a new operation needs a case in both.
 */
#include "textures/maya/nodes/MultiplyDivide.h"

#include "textures/maya/nodes/MayaNodeSupport.h"
#include "textures/maya/nodes/PowerRange.h"

namespace QUtils {

namespace {

// The numbers are those of the "operation" parameter.
enum MultiplyDivideOperation { Multiply = 1, Divide = 2, Power = 3 };

float multiply(float a, float b) { return a * b; }
// Used for the bounds only; evaluation goes through guardedQuotient.
float quotient(float a, float b) { return a / b; }
float power(float a, float b) { return mayanodes::mirroredPower(a, b); }
// Divisors small against the dividend give 0 rather than a huge or infinite quotient; so does
// a zero divisor under a dividend of 0 or below.
float guardedQuotient(float a, float b) { return b == 0.0f || b < 1e-6f * a ? 0.0f : a / b; }

template <class F>
AColor channelwise(const Color& a, const Color& b, F f) {
    return AColor(f(a.r, b.r), f(a.g, b.g), f(a.b, b.b), 1.0f);
}

}  // namespace

MultiplyDivideParams::MultiplyDivideParams() {
    addParamTexture("color1", PARAM_SINGLE, "First color");
    addParamTexture("color2", PARAM_SINGLE, "Second color");
    addParamInt("operation", 1, PARAM_SINGLE, "Operation (1 - multiply, 2 - divide, 3 - power)");
    addOutputParamTexture("color", "The resulting color");
}

AColor MultiplyDivideTex::getTexColor(QuilContext& rc) {
    const Color a = colorOr(color1, rc, mayanodes::white).color;
    const Color b = colorOr(color2, rc, mayanodes::white).color;
    switch (operation) {
        case Multiply: return channelwise(a, b, multiply);
        case Divide: return channelwise(a, b, guardedQuotient);
        case Power: return channelwise(a, b, power);
        // An unknown operation passes the first colour through with alpha 1, and the bounds do
        // likewise.
        default: return AColor(a, 1.0f);
    }
}

void MultiplyDivideTex::getTexColorBounds(AColor& min, AColor& max) {
    AColor aLo, aHi, bLo, bHi;
    mayanodes::colorRangeOr(color1, mayanodes::white, aLo, aHi);
    mayanodes::colorRangeOr(color2, mayanodes::white, bLo, bHi);
    switch (operation) {
        // A product is monotonic in each factor, so corners suffice: -1 to 2 times 3 to 4 gives
        // -3, -4, 6 and 8, hence -4 to 8.
        case Multiply: mayanodes::cornerRange(aLo.color, aHi.color, bLo.color, bHi.color, multiply, min, max); return;
        // Corners would not do for negative bases: -2 to the power 1 or 3 is negative, but squared
        // it is 4.
        case Power: mayanodes::channelRange(aLo.color, aHi.color, bLo.color, bHi.color, mayanodes::powerExtent, min, max); return;
        case Divide:
            // Corners hold only while the divisor keeps its sign: 1 over -1 to 1 has the corners
            // -1 and 1, yet 1 / 0.01 is 100. The loop replaces such channels.
            mayanodes::cornerRange(aLo.color, aHi.color, bLo.color, bHi.color, quotient, min, max);
            // A divisor range that reaches 0 lets the quotient grow without bound.
            for (int i = 0; i < 3; ++i) {
                if (bLo.color[i] <= 0.0f && bHi.color[i] >= 0.0f) {
                    min.color[i] = -mayanodes::unbounded;
                    max.color[i] = mayanodes::unbounded;
                }
            }
            return;
        default:
            min = AColor(aLo.color, 1.0f);
            max = AColor(aHi.color, 1.0f);
    }
}

MultiplyDivide::MultiplyDivide(QuilPluginDesc* desc) : QuilTexture(desc) {
    QuilParameterList* params = getParameterList();
    params->setParamCache("color1", &color1);
    params->setParamCache("color2", &color2);
    params->setParamCache("operation", &operation);
    params->setOutputParamCache("color", &output);
}

void MultiplyDivide::frameBegin(QuilRenderer* renderer) {
    QuilTexture::frameBegin(renderer);
    output.color1 = color1;
    output.color2 = color2;
    output.operation = operation;
}

}  // namespace QUtils
