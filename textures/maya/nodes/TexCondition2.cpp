/*
 * Compares two float terms at the point being evaluated and passes on one of two colours.
 * getTexColor reads both terms, asks holds for the verdict and goes on to the matching branch,
 * while the range has to cover either outcome. The two functions for the default colours serve the
 * parameter description as well as the fallbacks, so both agree.
 */
#include "textures/maya/nodes/TexCondition2.h"

#include <algorithm>
#include <cmath>

#include "textures/maya/nodes/MayaNodeSupport.h"

namespace QUtils {

namespace {

// Functions, not constants: the parameter description is built by another file's static
// initialiser, which may run first.
AColor conditionTrue() { return AColor(0.0f, 0.0f, 0.0f, 1.0f); }
AColor conditionFalse() { return AColor(1.0f, 1.0f, 1.0f, 1.0f); }

}  // namespace

// With nothing set, 0 is compared with 0 for equality, which holds, so the node gives the opaque
// black of conditionTrue.
TexCondition2Params::TexCondition2Params() {
    addParamInt("operation", 0, PARAM_SINGLE,
                "0 : Equal; 1 : Not equal; 2 : Greater than; 3 : Greater or equal; 4 : Less than; 5 : Less or equal");
    addParamTextureFloat("first_term", 0.0f);
    addParamTextureFloat("second_term", 0.0f);
    addParamTexture("color_if_true", conditionTrue());
    addParamTexture("color_if_false", conditionFalse());
}

TexCondition2::TexCondition2(QuilPluginDesc* desc) : QuilTexture(desc) {
    QuilParameterList* params = getParameterList();
    params->setParamCache("operation", &operation);
    params->setParamCache("first_term", &firstTerm);
    params->setParamCache("second_term", &secondTerm);
    params->setParamCache("color_if_true", &colorIfTrue);
    params->setParamCache("color_if_false", &colorIfFalse);
}

bool TexCondition2::holds(int operation, float a, float b) {
    // The tolerance widens the tests that admit equality and narrows the strict ones: with both
    // terms 1, cases 0, 3 and 5 hold while 1, 2 and 4 do not. A term that is NaN fails every case,
    // not equal included, and so selects color_if_false.
    const float e = 1e-6f;
    switch (operation) {
        case 0: return std::fabs(a - b) < e;
        case 1: return std::fabs(a - b) > e;
        case 2: return a - e > b;
        case 3: return a + e >= b;
        case 4: return a + e < b;
        case 5: return a - e <= b;
        default: return false;
    }
}

AColor TexCondition2::getTexColor(QuilContext& rc) {
    const float a = floatOr(firstTerm, rc, 0.0f);
    const float b = floatOr(secondTerm, rc, 0.0f);
    if (holds(operation, a, b)) return colorOr(colorIfTrue, rc, conditionTrue());
    return colorOr(colorIfFalse, rc, conditionFalse());
}

void TexCondition2::getTexColorBounds(AColor& min, AColor& max) {
    AColor tLo, tHi, fLo, fHi;
    mayanodes::colorRangeOr(colorIfTrue, conditionTrue(), tLo, tHi);
    mayanodes::colorRangeOr(colorIfFalse, conditionFalse(), fLo, fHi);
    for (int i = 0; i < 3; ++i) {
        min.color[i] = std::min(tLo.color[i], fLo.color[i]);
        max.color[i] = std::max(tHi.color[i], fHi.color[i]);
    }
    min.alpha = std::min(tLo.alpha, fLo.alpha);
    max.alpha = std::max(tHi.alpha, fHi.alpha);
}

}  // namespace QUtils
