/*
 * Computes a dot or cross product of two colours taken as vectors, sends one through a transform,
 * or passes the first input on. getTexColor and getTexColorBounds switch over the same operations
 * and must change together, including where normalize applies and the result for an unknown
 * operation. Colours become vectors through rgbVector, which leaves alpha out, and the results
 * come back opaque.
 */
#include "textures/maya/nodes/TexVectorProduct.h"

#include <algorithm>
#include <cmath>

#include "textures/maya/nodes/MayaNodeSupport.h"

namespace QUtils {

namespace {

// The values are those of the operation parameter, which the switches compare directly, so they
// must stay in step with its description.
enum ProductOperation { NoProduct = 0, DotProduct = 1, CrossProduct = 2, VectorMatrix = 3, PointMatrix = 4 };

// The result of an operation outside the table.
const Vector fallbackResult(1.0f, 0.0f, 0.0f);

// Vectors of length 1e-12 or less stay as they are.
Vector normalized(const Vector& v) {
    // The threshold also keeps a zero vector from being divided by 0.
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return len > 1e-12f ? Vector(v.x / len, v.y / len, v.z / len) : v;
}

// The product of two floats is exact in double and cannot overflow there, so large terms that
// cancel do so before the result is narrowed to float.
double dotProduct(const Vector& a, const Vector& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

// Also worked in double and narrowed once per component. The order of the operands sets the sign:
// (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapped it gives (0, 0, -1).
Vector crossProduct(const Vector& a, const Vector& b) {
    return Vector(float(double(a.y) * b.z - double(a.z) * b.y), float(double(a.z) * b.x - double(a.x) * b.z),
                  float(double(a.x) * b.y - double(a.y) * b.x));
}

}  // namespace

TexVectorProductParams::TexVectorProductParams() {
    addParamInt("operation", 1, PARAM_SINGLE,
                "Operation (0 - No operation, 1 - Dot Product, 2 - Cross Product, 3 - Vector Matrix Product, 4 - "
                "Point Matrix Product)");
    addParamTexture("input1");
    addParamTexture("input2");
    addParamTextureTransform("transform");
    addParamBool("normalize", false, PARAM_SINGLE,
                 "When this is true the output vector will be normalized (in case of dot product, the input vectors "
                 "are normalized before the operation)");
    addOutputParamTexture("color");
}

TexVectorProduct::TexVectorProduct(QuilPluginDesc* desc) : QuilTexture(desc) {
    QuilParameterList* params = getParameterList();
    params->setParamCache("operation", &operation);
    params->setParamCache("normalize", &normalize);
    params->setParamCache("input1", &input1);
    params->setParamCache("input2", &input2);
    params->setParamCache("transform", &transform);
    params->setOutputParamCache("color", static_cast<TextureInterface*>(this));
}

AColor TexVectorProduct::getTexColor(QuilContext& rc) {
    Vector v;
    switch (operation) {
        case NoProduct: v = mayanodes::rgbVector(colorOr(input1, rc, mayanodes::transparentBlack)); break;
        case DotProduct: {
            Vector v1 = mayanodes::rgbVector(colorOr(input1, rc, mayanodes::transparentBlack));
            Vector v2 = mayanodes::rgbVector(colorOr(input2, rc, mayanodes::transparentBlack));
            // Here the inputs are normalised, not the result, which is why this case returns at
            // once instead of reaching the normalising step at the end. For (0, 0, 2) and (0, 3,
            // 4) the product is 8 as it stands and 1 * 0.8 = 0.8 when normalised.
            if (normalize) {
                v1 = normalized(v1);
                v2 = normalized(v2);
            }
            const float d = float(dotProduct(v1, v2));
            return AColor(d, d, d, 1.0f);
        }
        case CrossProduct: {
            const Vector v1 = mayanodes::rgbVector(colorOr(input1, rc, mayanodes::transparentBlack));
            v = crossProduct(v1, mayanodes::rgbVector(colorOr(input2, rc, mayanodes::transparentBlack)));
            break;
        }
        case VectorMatrix:
        case PointMatrix: {
            const Vector v1 = mayanodes::rgbVector(colorOr(input1, rc, mayanodes::transparentBlack));
            // Without a transform the identity is used, so the input passes through.
            const Transform m = transform ? transform->getTexTransform(rc) : Transform(1);
            v = operation == VectorMatrix ? m.transformVec(v1) : m.transformPoint(v1);
            break;
        }
        default: v = fallbackResult;
    }
    // The point product ignores normalize; the bounds make the same exception. The fallback
    // already has length 1 and stays as it is.
    if (normalize && operation != PointMatrix) v = normalized(v);
    return mayanodes::opaqueColor(v);
}

void TexVectorProduct::getTexColorBounds(AColor& min, AColor& max) {
    AColor lo1, hi1, lo2, hi2;
    switch (operation) {
        case NoProduct: mayanodes::colorRangeOr(input1, mayanodes::transparentBlack, min, max); break;
        case DotProduct:
        case CrossProduct: {
            mayanodes::colorRangeOr(input1, mayanodes::transparentBlack, lo1, hi1);
            mayanodes::colorRangeOr(input2, mayanodes::transparentBlack, lo2, hi2);
            const Vector a[2] = {mayanodes::rgbVector(lo1), mayanodes::rgbVector(hi1)};
            const Vector b[2] = {mayanodes::rgbVector(lo2), mayanodes::rgbVector(hi2)};
            if (operation == DotProduct) {
                // Pairing 0 seeds both ends, so the loop starts at 1. The high bit of k picks the
                // end of the first input and the low bit that of the second: k = 2 pairs a[1] with
                // b[0].
                double dLo = dotProduct(a[0], b[0]), dHi = dLo;
                for (int k = 1; k < 4; ++k) {
                    const double d = dotProduct(a[k >> 1], b[k & 1]);
                    dLo = std::min(dLo, d);
                    dHi = std::max(dHi, d);
                }
                min = AColor(float(dLo), float(dLo), float(dLo), 1.0f);
                max = AColor(float(dHi), float(dHi), float(dHi), 1.0f);
                break;
            }
            Vector cLo = crossProduct(a[0], b[0]), cHi = cLo;
            for (int k = 1; k < 4; ++k) {
                const Vector c = crossProduct(a[k >> 1], b[k & 1]);
                // Each component keeps its own extremes, so cLo and cHi can mix components from
                // different pairings.
                for (int i = 0; i < 3; ++i) {
                    cLo[i] = std::min(cLo[i], c[i]);
                    cHi[i] = std::max(cHi[i], c[i]);
                }
            }
            min = mayanodes::opaqueColor(cLo);
            max = mayanodes::opaqueColor(cHi);
            break;
        }
        case VectorMatrix:
        // Neither the input's range nor the transform is consulted for these two.
        case PointMatrix: mayanodes::unboundedColor(min, max); break;
        default: min = max = mayanodes::opaqueColor(fallbackResult);
    }
    // Replaces whatever the switch found. No component of a unit vector leaves -1 to 1, nor does
    // the dot product of two unit vectors beyond rounding, and vectors too short to normalise lie
    // well inside.
    if (normalize && operation != PointMatrix) {
        min = AColor(-1.0f, -1.0f, -1.0f, 1.0f);
        max = AColor(1.0f, 1.0f, 1.0f, 1.0f);
    }
    // Needed for NoProduct, whose range still carries the input's alpha although getTexColor
    // returns an opaque colour.
    min.alpha = max.alpha = 1.0f;
}

}  // namespace QUtils
