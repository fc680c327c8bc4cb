/*
 * Evaluates the results of the two-vector operator on demand, each as a value, a range and, for
 * all but the dot and cross products, a bump vector. The methods read the operands through the
 * pointers stored by capture, so a connection counts only once capture has run. Ranges are built
 * by interval arithmetic over the operand and multiplier ranges, without evaluating the textures
 * at a shading point. The results themselves are not kept: each call reads its operands again
 * through the helpers of OperatorMath.h.
 */
#include "textures/single/sampler/TexVectorOpOutputs.h"

#include "textures/single/sampler/OperatorMath.h"

using namespace QUtils;

namespace samplerops {

namespace {

double dotDouble(const Vector& a, const Vector& b) {
    return double(a.x) * double(b.x) + double(a.y) * double(b.y) + double(a.z) * double(b.z);
}

// Each component in double precision, then single.
Vector crossDouble(const Vector& a, const Vector& b) {
    // Casting one factor of each product is enough, as the other is then promoted too. A product
    // of two floats fits a double exactly, so nearly parallel vectors lose far less when the two
    // products cancel than they would in single precision.
    return Vector(float(double(a.y) * b.z - double(b.y) * a.z), float(double(a.z) * b.x - double(b.z) * a.x),
                  float(double(a.x) * b.y - double(b.x) * a.y));
}

struct VectorRange {
    Vector lo, hi;
    Range operator[](int i) const { return {lo[i], hi[i]}; }
    const Vector& corner(int i) const { return i ? hi : lo; }
};

VectorRange rangeOf(TextureVectorInterface* t) {
    VectorRange r;
    vectorRange(t, r.lo, r.hi);
    return r;
}

// The gradient of an operand's length times its multiplier: dm * L + dv * m.
Vector scaledGradient(TextureVectorInterface* v, TextureFloatInterface* m, QuilContext& rc) {
    // The scalar being differentiated is |v| * m. With v = (3, 4, 0), dv = (1, 0, 0), m = 2 and dm
    // = (0, 0, 1) the length is 5 and the result is (0, 0, 1) * 5 + (1, 0, 0) * 2 = (2, 0, 5).
    const float len = vectorOf(v, rc).length();
    return bumpOf(m, rc) * len + bumpOf(v, rc) * multOf(m, rc);
}

// Per component: the scaled range of vector_a combined with that of vector_b.
void combinedBounds(const VectorOpInputs& in, bool subtract, Vector& min, Vector& max) {
    const VectorRange a = rangeOf(in.vectorA), b = rangeOf(in.vectorB);
    const Range ma = multRange(in.multA), mb = multRange(in.multB);
    // The axes are independent here, so each gets its own pair of scaled ranges; the two
    // multiplier ranges are shared by all three.
    for (int i = 0; i < 3; ++i) {
        const Range sa = product(a[i], ma), sb = product(b[i], mb);
        const Range r = subtract ? difference(sa, sb) : sum(sa, sb);
        min[i] = r.lo;
        max[i] = r.hi;
    }
}

}  // namespace

float DotProdTex::getTexFloat(QuilContext& rc) {
    const double d = dotDouble(vectorOf(inputs.vectorA, rc), vectorOf(inputs.vectorB, rc));
    const float m = multOf(inputs.multA, rc) * multOf(inputs.multB, rc);
    // The scaling by m is also done in double, so the result is rounded to single only once, here.
    return float(d * m);
}

void DotProdTex::getTexFloatBounds(float& min, float& max) {
    const VectorRange a = rangeOf(inputs.vectorA), b = rangeOf(inputs.vectorB);
    const float d00 = float(dotDouble(a.lo, b.lo)), d01 = float(dotDouble(a.lo, b.hi));
    const float d10 = float(dotDouble(a.hi, b.lo)), d11 = float(dotDouble(a.hi, b.hi));
    const Range r = product(hull4(d00, d01, d10, d11), product(multRange(inputs.multA), multRange(inputs.multB)));
    min = r.lo;
    max = r.hi;
}

Vector CrossProdTex::getTexVector(QuilContext& rc) {
    const Vector c = crossDouble(vectorOf(inputs.vectorA, rc), vectorOf(inputs.vectorB, rc));
    return c * (multOf(inputs.multA, rc) * multOf(inputs.multB, rc));
}

void CrossProdTex::getTexVectorBounds(Vector& min, Vector& max) {
    const VectorRange a = rangeOf(inputs.vectorA), b = rangeOf(inputs.vectorB);
    const Vector c[4] = {crossDouble(a.lo, b.lo), crossDouble(a.lo, b.hi), crossDouble(a.hi, b.lo),
                         crossDouble(a.hi, b.hi)};
    const Range m = product(multRange(inputs.multA), multRange(inputs.multB));
    for (int i = 0; i < 3; ++i) {
        const Range r = product(hull4(c[0][i], c[1][i], c[2][i], c[3][i]), m);
        min[i] = r.lo;
        max[i] = r.hi;
    }
}

Vector AddTex::getTexVector(QuilContext& rc) {
    // Each operand takes its own multiplier before the addition, so the two cannot be merged into
    // one factor as in the cross product.
    return vectorOf(inputs.vectorA, rc) * multOf(inputs.multA, rc) + vectorOf(inputs.vectorB, rc) * multOf(inputs.multB, rc);
}

void AddTex::getTexVectorBounds(Vector& min, Vector& max) { combinedBounds(inputs, false, min, max); }

Vector AddTex::getTexBumpVector(QuilContext& rc) {
    return scaledGradient(inputs.vectorA, inputs.multA, rc) + scaledGradient(inputs.vectorB, inputs.multB, rc);
}

Vector SubTex::getTexVector(QuilContext& rc) {
    return vectorOf(inputs.vectorA, rc) * multOf(inputs.multA, rc) - vectorOf(inputs.vectorB, rc) * multOf(inputs.multB, rc);
}

void SubTex::getTexVectorBounds(Vector& min, Vector& max) { combinedBounds(inputs, true, min, max); }

Vector SubTex::getTexBumpVector(QuilContext& rc) {
    return scaledGradient(inputs.vectorA, inputs.multA, rc) - scaledGradient(inputs.vectorB, inputs.multB, rc);
}

Vector MulTex::getTexVector(QuilContext& rc) { return vectorOf(vector, rc) * multOf(mult, rc); }

void MulTex::getTexVectorBounds(Vector& min, Vector& max) {
    const VectorRange v = rangeOf(vector);
    const Range m = multRange(mult);
    for (int i = 0; i < 3; ++i) {
        const Range r = product(v[i], m);
        min[i] = r.lo;
        max[i] = r.hi;
    }
}

Vector MulTex::getTexBumpVector(QuilContext& rc) { return scaledGradient(vector, mult, rc); }

float VectorComponentTex::getTexFloat(QuilContext& rc) { return multOf(mult, rc) * vectorOf(vector, rc)[component]; }

void VectorComponentTex::getTexFloatBounds(float& min, float& max) {
    const Range r = product(rangeOf(vector)[component], multRange(mult));
    min = r.lo;
    max = r.hi;
}

// dm * v[c] + dv * m.
Vector VectorComponentTex::getTexBumpVector(QuilContext& rc) {
    // Unlike scaledGradient, the multiplier's gradient is weighted by the signed component and not
    // by the length: for a component of -2 and dm = (0, 0, 1) this term is (0, 0, -2).
    return bumpOf(mult, rc) * vectorOf(vector, rc)[component] + bumpOf(vector, rc) * multOf(mult, rc);
}

}  // namespace samplerops
