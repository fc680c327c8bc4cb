/*
 * Evaluates the results of two float operands, each as a value, a range and a bump vector. The
 * value methods sample both operands through valueA and valueB, which supply the defaults for
 * unconnected inputs. The bounds methods work on the operand ranges alone and need no shading
 * context. The bump methods apply the derivative rule of their operation to the operands' bump
 * vectors, sampling the operand values as well where the rule needs them.
 */
#include "textures/single/sampler/TexFloatOpOutputs.h"

#include <cmath>

#include "textures/single/sampler/OperatorMath.h"

using namespace QUtils;

namespace samplerops {

float FloatPairTex::valueA(QuilContext& rc) const { return floatA ? floatA->getTexFloat(rc) : 0.0f; }
float FloatPairTex::valueB(QuilContext& rc) const { return floatB ? floatB->getTexFloat(rc) : defaultB; }

// The caller passes the operand values it has already sampled, so that sine and cosine use the
// same a and b for the angle and for its gradient.
Vector FloatPairTex::productGradient(QuilContext& rc, float a, float b) const {
    return bumpOf(floatA, rc) * b + bumpOf(floatB, rc) * a;
}

namespace {

void store(float& min, float& max, Range r) {
    min = r.lo;
    max = r.hi;
}

}  // namespace

float ProdTex::getTexFloat(QuilContext& rc) { return valueA(rc) * valueB(rc); }
void ProdTex::getTexFloatBounds(float& min, float& max) {
    const Range a = rangeA(), b = rangeB();
    store(min, max, product(a, b));
}
Vector ProdTex::getTexBumpVector(QuilContext& rc) { return productGradient(rc, valueA(rc), valueB(rc)); }

float RatioTex::getTexFloat(QuilContext& rc) {
    const float a = valueA(rc), b = valueB(rc);
    // A divisor of exactly 0 gives 0 instead of an infinity or NaN; very small divisors still
    // divide normally.
    return b == 0.0f ? 0.0f : a / b;
}
void RatioTex::getTexFloatBounds(float& min, float& max) {
    const Range a = rangeA(), b = rangeB();
    store(min, max, quotient(a, b));
}
Vector RatioTex::getTexBumpVector(QuilContext& rc) {
    if (!floatB) return Vector();
    const float a = valueA(rc), b = valueB(rc);
    if (b == 0.0f) return Vector();
    // Quotient rule: with a = 6, b = 2, a bump of 1 along x on a and none on b, the result is (1 *
    // 2 - 0 * 6) / 4 = 0.5 along x.
    return (bumpOf(floatA, rc) * b - bumpOf(floatB, rc) * a) / (b * b);
}

float FloatAddTex::getTexFloat(QuilContext& rc) { return valueA(rc) + valueB(rc); }
void FloatAddTex::getTexFloatBounds(float& min, float& max) {
    const Range a = rangeA(), b = rangeB();
    store(min, max, sum(a, b));
}
Vector FloatAddTex::getTexBumpVector(QuilContext& rc) { return bumpOf(floatA, rc) + bumpOf(floatB, rc); }

float FloatSubTex::getTexFloat(QuilContext& rc) { return valueA(rc) - valueB(rc); }
void FloatSubTex::getTexFloatBounds(float& min, float& max) {
    const Range a = rangeA(), b = rangeB();
    store(min, max, difference(a, b));
}
Vector FloatSubTex::getTexBumpVector(QuilContext& rc) { return bumpOf(floatA, rc) - bumpOf(floatB, rc); }

float FloatPowTex::getTexFloat(QuilContext& rc) { return powf(valueA(rc), valueB(rc)); }
void FloatPowTex::getTexFloatBounds(float& min, float& max) {
    const Range a = rangeA(), b = rangeB();
    // For positive bases the power is monotonic in each argument, so its extremes lie at the
    // corners of the two ranges: a in [2, 3] and b in [1, 2] give 2, 4, 3 and 9.
    store(min, max, hull4(powf(a.lo, b.lo), powf(a.lo, b.hi), powf(a.hi, b.lo), powf(a.hi, b.hi)));
}
// Neither operand is sampled; the power offers no gradient of its own.
Vector FloatPowTex::getTexBumpVector(QuilContext&) { return Vector(); }

// The product is single precision; sine and cosine are taken in double.
float FloatSinTex::getTexFloat(QuilContext& rc) {
    const float ab = valueA(rc) * valueB(rc);
    return float(std::sin(double(ab)));
}
// Holds for any operands, so their ranges are not consulted.
void FloatSinTex::getTexFloatBounds(float& min, float& max) { store(min, max, {-1.0f, 1.0f}); }
Vector FloatSinTex::getTexBumpVector(QuilContext& rc) {
    const float a = valueA(rc), b = valueB(rc);
    const float ab = a * b;
    // Chain rule: the gradient of the product is scaled by the cosine of the product. At a * b = 0
    // the factor is 1 and the product's gradient passes unchanged.
    return productGradient(rc, a, b) * float(std::cos(double(ab)));
}

float FloatCosTex::getTexFloat(QuilContext& rc) {
    const float ab = valueA(rc) * valueB(rc);
    return float(std::cos(double(ab)));
}
void FloatCosTex::getTexFloatBounds(float& min, float& max) { store(min, max, {-1.0f, 1.0f}); }
Vector FloatCosTex::getTexBumpVector(QuilContext& rc) {
    const float a = valueA(rc), b = valueB(rc);
    const float ab = a * b;
    // The derivative of cosine is the negative sine, so at a * b = 0 the factor is 0 and the bump
    // vanishes.
    return productGradient(rc, a, b) * float(-std::sin(double(ab)));
}

float FloatMinTex::getTexFloat(QuilContext& rc) {
    const float a = valueA(rc), b = valueB(rc);
    return a < b ? a : b;
}
void FloatMinTex::getTexFloatBounds(float& min, float& max) {
    const Range a = rangeA(), b = rangeB();
    // Encloses both operand ranges, which is wider than needed: a in [0, 1] and b in [2, 3] give
    // [0, 3], although the minimum stays within [0, 1].
    store(min, max, hull4(a.lo, a.hi, b.lo, b.hi));
}
Vector FloatMinTex::getTexBumpVector(QuilContext& rc) {
    const float a = valueA(rc), b = valueB(rc);
    // The same test as in getTexFloat, so the bump comes from the operand whose value is returned;
    // a tie goes to float_b in both.
    return b > a ? bumpOf(floatA, rc) : bumpOf(floatB, rc);
}

float FloatMaxTex::getTexFloat(QuilContext& rc) {
    const float a = valueA(rc), b = valueB(rc);
    return a > b ? a : b;
}
void FloatMaxTex::getTexFloatBounds(float& min, float& max) {
    const Range a = rangeA(), b = rangeB();
    store(min, max, hull4(a.lo, a.hi, b.lo, b.hi));
}
Vector FloatMaxTex::getTexBumpVector(QuilContext& rc) {
    const float a = valueA(rc), b = valueB(rc);
    // Must select the same operand as getTexFloat, ties going to float_b, or value and bump would
    // come from different inputs.
    return a > b ? bumpOf(floatA, rc) : bumpOf(floatB, rc);
}

}  // namespace samplerops
