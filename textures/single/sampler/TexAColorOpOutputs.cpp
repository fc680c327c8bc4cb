/*
 * Computes the results of the colour operator in three ways: colours at a shading point, bounds
 * from interval arithmetic on the input ranges, and bump vectors from gradients of scalar
 * intensities. Small helpers scale the operands, and the output classes differ mainly in how they
 * combine them. Where a result alpha is connected, it replaces the alpha of a colour output and
 * likewise its alpha range. No result is kept between calls, so reading two outputs at the same
 * point evaluates their shared inputs twice.
 */
#include "textures/single/sampler/TexAColorOpOutputs.h"

#include <cmath>
#include <cstring>

#include "textures/single/sampler/OperatorMath.h"

using namespace QUtils;

namespace samplerops {

namespace {

// The two scaled colours at a shading point and the colour of color_a as it is.
struct ScaledPair {
    // The unscaled colour is kept because the sum and both differences take their alpha from it,
    // not from the scaled a.
    AColor ca, a, b;
};

// Alpha is scaled along with the colour, which the product, minimum and maximum rely on.
AColor scaled(const AColor& c, float m) { return AColor(c.color * m, c.alpha * m); }

// Samples both colours and both multipliers once each, so the channels of one result come from the
// same input values.
ScaledPair scaledPair(const ColorOpInputs& in, QuilContext& rc) {
    ScaledPair p;
    p.ca = colorOf(in.colorA, rc);
    const AColor cb = colorOf(in.colorB, rc);
    p.a = scaled(p.ca, multOf(in.multA, rc));
    p.b = scaled(cb, multOf(in.multB, rc));
    return p;
}

// The result alpha replaces the computed one when it is connected.
float alphaOr(TextureFloatInterface* resultAlpha, QuilContext& rc, float computed) {
    // The caller has already worked out the computed alpha, which is simply dropped when the
    // texture is connected.
    return resultAlpha ? resultAlpha->getTexFloat(rc) : computed;
}

void alphaRangeOr(TextureFloatInterface* resultAlpha, AColor& min, AColor& max) {
    // Without a result alpha the range already stored must survive, so callers fill in the alpha
    // channel before calling this.
    if (!resultAlpha) return;
    resultAlpha->getTexFloatBounds(min.alpha, max.alpha);
}

void store(AColor& min, AColor& max, int i, Range r) {
    // Index 3 addresses alpha, so the same call serves loops over three or four channels.
    channel(min, i) = r.lo;
    channel(max, i) = r.hi;
}

// The range of A or B in one channel.
Range scaledRange(const ColorRange& c, Range m, int i) { return product(c[i], m); }

// The operand intensity I, G = I * m and its gradient dG = dc * m + dm * I.
struct Gradient {
    // The intensity before scaling is kept beside g because the minimum and maximum choose their
    // operand by it.
    float intensity, g;
    Vector d;
};

Gradient gradient(TextureInterface* c, TextureFloatInterface* m, QuilContext& rc) {
    const float i = intensity(colorOf(c, rc));
    const float mv = multOf(m, rc);
    // This is the product rule. With I = 0.5, m = 2, dc = (1, 0, 0) and dm = (0, 1, 0), g is 1 and
    // d is (2, 0.5, 0). An unconnected multiplier counts as 1 with a zero vector, which leaves dc
    // unchanged.
    return {i, i * mv, bumpOf(c, rc) * mv + bumpOf(m, rc) * i};
}

// Sum and difference: r, g, b from the scaled ranges, alpha the range of color_a.
void sumLikeBounds(const ColorOpInputs& in, bool subtract, AColor& min, AColor& max) {
    const ColorRange ca = colorRange(in.colorA), cb = colorRange(in.colorB);
    const Range ma = multRange(in.multA), mb = multRange(in.multB);
    for (int i = 0; i < 3; ++i) {
        const Range a = scaledRange(ca, ma, i), b = scaledRange(cb, mb, i);
        // A difference is lowest where A is low and B is high: [0, 1] minus [0.2, 0.5] gives
        // [-0.5, 0.8].
        store(min, max, i, subtract ? difference(a, b) : sum(a, b));
    }
    // Alpha is not scaled here, matching the alpha that the sum and difference colours return.
    store(min, max, 3, ca[3]);
    alphaRangeOr(in.resultAlpha, min, max);
}

// Minimum and maximum: the lower and upper ends of the two scaled ranges, each chosen alike.
void extremeBounds(const ColorOpInputs& in, bool maximum, AColor& min, AColor& max) {
    const ColorRange ca = colorRange(in.colorA), cb = colorRange(in.colorB);
    const Range ma = multRange(in.multA), mb = multRange(in.multB);
    for (int i = 0; i < 4; ++i) {
        const Range a = scaledRange(ca, ma, i), b = scaledRange(cb, mb, i);
        // For [0.2, 0.8] and [0.5, 0.6] the maximum gives [0.5, 0.8] and the minimum [0.2, 0.6].
        if (maximum)
            store(min, max, i, {std::max(a.lo, b.lo), std::max(a.hi, b.hi)});
        else
            store(min, max, i, {std::min(a.lo, b.lo), std::min(a.hi, b.hi)});
    }
    alphaRangeOr(in.resultAlpha, min, max);
}

}  // namespace

AColor ColorProdTex::getTexColor(QuilContext& rc) {
    const ScaledPair p = scaledPair(inputs, rc);
    return AColor(p.a.color * p.b.color, alphaOr(inputs.resultAlpha, rc, p.a.alpha * p.b.alpha));
}

void ColorProdTex::getTexColorBounds(AColor& min, AColor& max) {
    const ColorRange ca = colorRange(inputs.colorA), cb = colorRange(inputs.colorB);
    // The multiplier ranges are joined first because their product is the same for the four
    // channels.
    const Range m = product(multRange(inputs.multA), multRange(inputs.multB));
    for (int i = 0; i < 4; ++i) store(min, max, i, product(product(ca[i], cb[i]), m));
    alphaRangeOr(inputs.resultAlpha, min, max);
}

Vector ColorProdTex::getTexBumpVector(QuilContext& rc) {
    const Gradient a = gradient(inputs.colorA, inputs.multA, rc), b = gradient(inputs.colorB, inputs.multB, rc);
    // The product rule again, now on the scaled intensities: d(GA * GB) = dGB * GA + dGA * GB.
    return b.d * a.g + a.d * b.g;
}

// No test for a zero divisor: the channels follow IEEE arithmetic.
AColor ColorDivTex::getTexColor(QuilContext& rc) {
    const ScaledPair p = scaledPair(inputs, rc);
    const Color q(p.a.color.r / p.b.color.r, p.a.color.g / p.b.color.g, p.a.color.b / p.b.color.b);
    return AColor(q, alphaOr(inputs.resultAlpha, rc, p.a.alpha * p.b.alpha));
}

void ColorDivTex::getTexColorBounds(AColor& min, AColor& max) {
    const ColorRange ca = colorRange(inputs.colorA), cb = colorRange(inputs.colorB);
    const Range m = quotient(multRange(inputs.multA), multRange(inputs.multB));
    // Dividing [1, 2] by [2, 4] tries the four pairs of ends, 0.5, 0.25, 1 and 0.5, and gives
    // [0.25, 1].
    for (int i = 0; i < 4; ++i) store(min, max, i, product(quotient(ca[i], cb[i]), m));
    alphaRangeOr(inputs.resultAlpha, min, max);
}

Vector ColorDivTex::getTexBumpVector(QuilContext& rc) {
    const Gradient a = gradient(inputs.colorA, inputs.multA, rc), b = gradient(inputs.colorB, inputs.multB, rc);
    // The quotient rule below divides by the square of b.g, so a black or zero-scaled divisor
    // yields no bump instead of infinities or NaN.
    if (b.g == 0.0f) return Vector();
    return (a.d * b.g - b.d * a.g) / (b.g * b.g);
}

AColor ColorMinTex::getTexColor(QuilContext& rc) {
    const ScaledPair p = scaledPair(inputs, rc);
    AColor r;
    for (int i = 0; i < 4; ++i) {
        const float a = channel(p.a, i), b = channel(p.b, i);
        // Each channel is chosen separately, so the result can mix both operands. When the values
        // are equal or one is NaN the comparison is false and b is taken.
        channel(r, i) = a < b ? a : b;
    }
    // The loop has already put the smaller scaled alpha into r, and it serves as the fallback
    // here.
    r.alpha = alphaOr(inputs.resultAlpha, rc, r.alpha);
    return r;
}

void ColorMinTex::getTexColorBounds(AColor& min, AColor& max) { extremeBounds(inputs, false, min, max); }

// The plain intensities choose the operand, not the scaled ones.
Vector ColorMinTex::getTexBumpVector(QuilContext& rc) {
    const Gradient a = gradient(inputs.colorA, inputs.multA, rc), b = gradient(inputs.colorB, inputs.multB, rc);
    // Equal intensities select B, as equal channels do in the colour.
    return b.intensity > a.intensity ? a.d : b.d;
}

AColor ColorMaxTex::getTexColor(QuilContext& rc) {
    const ScaledPair p = scaledPair(inputs, rc);
    AColor r;
    for (int i = 0; i < 4; ++i) {
        const float a = channel(p.a, i), b = channel(p.b, i);
        channel(r, i) = a > b ? a : b;
    }
    r.alpha = alphaOr(inputs.resultAlpha, rc, r.alpha);
    return r;
}

void ColorMaxTex::getTexColorBounds(AColor& min, AColor& max) { extremeBounds(inputs, true, min, max); }

Vector ColorMaxTex::getTexBumpVector(QuilContext& rc) {
    const Gradient a = gradient(inputs.colorA, inputs.multA, rc), b = gradient(inputs.colorB, inputs.multB, rc);
    // A tie goes to B here as well, so with equal intensities the minimum and the maximum share
    // one bump vector.
    return a.intensity > b.intensity ? a.d : b.d;
}

AColor ColorAddTex::getTexColor(QuilContext& rc) {
    const ScaledPair p = scaledPair(inputs, rc);
    return AColor(p.a.color + p.b.color, alphaOr(inputs.resultAlpha, rc, p.ca.alpha));
}

void ColorAddTex::getTexColorBounds(AColor& min, AColor& max) { sumLikeBounds(inputs, false, min, max); }

Vector ColorAddTex::getTexBumpVector(QuilContext& rc) {
    return gradient(inputs.colorA, inputs.multA, rc).d + gradient(inputs.colorB, inputs.multB, rc).d;
}

AColor ColorSubTex::getTexColor(QuilContext& rc) {
    const ScaledPair p = scaledPair(inputs, rc);
    // Nothing is clamped: 0.2 - 0.5 stays -0.3 in the result.
    return AColor(p.a.color - p.b.color, alphaOr(inputs.resultAlpha, rc, p.ca.alpha));
}

void ColorSubTex::getTexColorBounds(AColor& min, AColor& max) { sumLikeBounds(inputs, true, min, max); }

Vector ColorSubTex::getTexBumpVector(QuilContext& rc) {
    return gradient(inputs.colorA, inputs.multA, rc).d - gradient(inputs.colorB, inputs.multB, rc).d;
}

// The absolute value applies to all four channels once the alpha is chosen.
AColor ColorDiffTex::getTexColor(QuilContext& rc) {
    const ScaledPair p = scaledPair(inputs, rc);
    const Color d = p.a.color - p.b.color;
    const float a = alphaOr(inputs.resultAlpha, rc, p.ca.alpha);
    return AColor(std::fabs(d.r), std::fabs(d.g), std::fabs(d.b), std::fabs(a));
}

void ColorDiffTex::getTexColorBounds(AColor& min, AColor& max) { sumLikeBounds(inputs, true, min, max); }

Vector ColorDiffTex::getTexBumpVector(QuilContext& rc) {
    const Gradient a = gradient(inputs.colorA, inputs.multA, rc), b = gradient(inputs.colorB, inputs.multB, rc);
    // The gradient of |GA - GB| changes sign with the difference, so the larger operand comes
    // first. This test uses the scaled g, unlike the minimum and maximum. A tie takes dGB - dGA.
    return a.g > b.g ? a.d - b.d : b.d - a.d;
}

AColor ColorMulTex::getTexColor(QuilContext& rc) {
    const AColor c = colorOf(color, rc);
    // The multiplier acts on red, green and blue, while alpha passes through unscaled.
    return AColor(c.color * multOf(mult, rc), alphaOr(resultAlpha, rc, c.alpha));
}

void ColorMulTex::getTexColorBounds(AColor& min, AColor& max) {
    const ColorRange c = colorRange(color);
    const Range m = multRange(mult);
    for (int i = 0; i < 3; ++i) store(min, max, i, scaledRange(c, m, i));
    // Alpha keeps the range of the input colour, since getTexColor does not scale it either.
    store(min, max, 3, c[3]);
    alphaRangeOr(resultAlpha, min, max);
}

Vector ColorMulTex::getTexBumpVector(QuilContext& rc) { return gradient(color, mult, rc).d; }

AColor ColorPowTex::getTexColor(QuilContext& rc) {
    const AColor ca = colorOf(inputs.colorA, rc);
    const float ma = multOf(inputs.multA, rc), mb = multOf(inputs.multB, rc);
    AColor r;
    // Here mult_b is the exponent and color_b is not read. With color 0.5, mult_a 0.5 and mult_b
    // 0.5 the result is 0.25^0.5 = 0.5. An unconnected mult_b means exponent 1 and returns the
    // scaled colour.
    for (int i = 0; i < 3; ++i) r.color[i] = powf(ca.color[i] * ma, mb);
    r.alpha = alphaOr(inputs.resultAlpha, rc, ca.alpha);
    return r;
}

void ColorPowTex::getTexColorBounds(AColor& min, AColor& max) {
    const ColorRange ca = colorRange(inputs.colorA);
    const Range ma = multRange(inputs.multA), mb = multRange(inputs.multB);
    for (int i = 0; i < 3; ++i) {
        const Range a = scaledRange(ca, ma, i);
        // For positive bases a power is monotonic in the base and in the exponent, so its extremes
        // lie at the corners. Base [0.25, 0.5] with exponent [1, 2] gives 0.25, 0.0625, 0.5 and
        // 0.25, hence [0.0625, 0.5].
        store(min, max, i, hull4(powf(a.lo, mb.lo), powf(a.lo, mb.hi), powf(a.hi, mb.lo), powf(a.hi, mb.hi)));
    }
    store(min, max, 3, ca[3]);
    alphaRangeOr(inputs.resultAlpha, min, max);
}

// The multiplier scales alpha too when channelIndex is 3, unlike the alpha of ColorMulTex.
float ColorChannelTex::getTexFloat(QuilContext& rc) { return channel(colorOf(color, rc), channelIndex) * multOf(mult, rc); }

void ColorChannelTex::getTexFloatBounds(float& min, float& max) {
    const Range r = product(colorRange(color)[channelIndex], multRange(mult));
    min = r.lo;
    max = r.hi;
}

Vector ColorChannelTex::getTexBumpVector(QuilContext& rc) {
    // Red, green and blue return the same vector, because the gradient is built on the intensity
    // of the whole colour and not on the single channel.
    return channelIndex < 3 ? gradient(color, mult, rc).d : Vector();
}

PluginInterface* ITex::getInterface(InterfaceID id) {
    // The cast returns the address of the GPU subobject, which may differ from this.
    if (id == TextureInterfaceIDs::RTTex) return static_cast<RTTexInterface*>(this);
    return PluginBase::getInterface(id);
}

float ITex::getTexFloat(QuilContext& rc) {
    const AColor c = colorOf(color, rc);
    // The sum is multiplied before the division, whereas gradient divides first, so the two can
    // differ slightly in rounding.
    return (multOf(mult, rc) * ((c.color.r + c.color.g) + c.color.b)) / 3.0f;
}

void ITex::getTexFloatBounds(float& min, float& max) {
    const ColorRange c = colorRange(color);
    // Intensity grows with each channel, so the intensities of the two end colours bound it. Ends
    // (0, 0.3, 0.6) and (0.6, 0.6, 0.9) give [0.3, 0.7], and a multiplier range [1, 2] widens that
    // to [0.3, 1.4].
    const Range r = product({intensity(c.lo), intensity(c.hi)}, multRange(mult));
    min = r.lo;
    max = r.hi;
}

Vector ITex::getTexBumpVector(QuilContext& rc) { return gradient(color, mult, rc).d; }

int ITex::getSource(const char* outputName, const char* resultVar, const char* target, ShaderSource& source,
                    OCLData& data) {
    // Answers for the name "float", where the operator itself answers for "color"; both names are
    // tested for null before strcmp reads them.
    if (!outputName || !target || std::strcmp(outputName, "float") != 0 || std::strcmp(target, "MaterialDescriptor") != 0)
        return 0;
    getRTTexInterfaceSource(color, outputName, resultVar, target, source, data);
    return 1;
}

}  // namespace samplerops
