/*
 * Holds the colour-matching tables and the colour-space matrices, and fills the matrices in while
 * the library loads. The tables and literal rows feed initColorSpaceMatrices, which
 * initColorGlobals calls from the initialiser of a constant at the end. That constant must stay
 * below the matrices, since objects in one source file are initialised in order of definition.
 * Static initialisers in other source files may run earlier and must not count on these values.
 */
#include "textures/maya/colour/ColorGlobals.h"

namespace QUtils {

// x-bar, y-bar and z-bar every 5 nm from 360 nm (index 0) to 710 nm (index 70), two decimals.
const float cmfX[CMF_SAMPLES] = {
    0.00f, 0.00f, 0.00f, 0.00f, 0.00f, 0.00f, 0.01f, 0.02f, 0.03f, 0.06f,
    0.09f, 0.14f, 0.20f, 0.26f, 0.31f, 0.36f, 0.39f, 0.39f, 0.38f, 0.34f,
    0.29f, 0.24f, 0.18f, 0.10f, 0.06f, 0.03f, 0.01f, 0.00f, 0.00f, 0.01f,
    0.03f, 0.06f, 0.10f, 0.15f, 0.21f, 0.28f, 0.35f, 0.43f, 0.51f, 0.62f,
    0.71f, 0.80f, 0.90f, 0.98f, 1.05f, 1.10f, 1.12f, 1.13f, 1.12f, 1.09f,
    1.03f, 0.95f, 0.86f, 0.76f, 0.65f, 0.54f, 0.45f, 0.36f, 0.27f, 0.22f,
    0.16f, 0.12f, 0.09f, 0.06f, 0.05f, 0.03f, 0.02f, 0.01f, 0.01f, 0.00f,
    0.00f,
};
// Shares its indexing with cmfX and cmfZ: entry i of all three belongs to the same wavelength, so
// a change of range or step has to be made in all of them.
const float cmfY[CMF_SAMPLES] = {
    0.00f, 0.00f, 0.00f, 0.00f, 0.00f, 0.00f, 0.00f, 0.00f, 0.00f, 0.00f,
    0.01f, 0.01f, 0.01f, 0.02f, 0.02f, 0.03f, 0.04f, 0.07f, 0.07f, 0.09f,
    0.12f, 0.14f, 0.18f, 0.22f, 0.26f, 0.31f, 0.36f, 0.42f, 0.46f, 0.56f,
    0.62f, 0.69f, 0.75f, 0.82f, 0.87f, 0.92f, 0.96f, 0.99f, 0.99f, 1.00f,
    1.00f, 0.99f, 0.98f, 0.94f, 0.89f, 0.84f, 0.78f, 0.72f, 0.65f, 0.59f,
    0.52f, 0.45f, 0.39f, 0.33f, 0.28f, 0.23f, 0.19f, 0.16f, 0.11f, 0.08f,
    0.06f, 0.04f, 0.03f, 0.02f, 0.02f, 0.01f, 0.01f, 0.01f, 0.00f, 0.00f,
    0.00f,
};
const float cmfZ[CMF_SAMPLES] = {
    0.00f, 0.00f, 0.00f, 0.00f, 0.00f, 0.00f, 0.02f, 0.06f, 0.13f, 0.24f,
    0.41f, 0.65f, 0.94f, 1.24f, 1.54f, 1.80f, 1.98f, 2.03f, 2.02f, 1.91f,
    1.72f, 1.49f, 1.25f, 1.02f, 0.80f, 0.61f, 0.45f, 0.33f, 0.22f, 0.16f,
    0.11f, 0.07f, 0.05f, 0.03f, 0.02f, 0.01f, 0.01f, 0.00f, 0.00f, 0.00f,
    0.00f, 0.00f, 0.00f, 0.00f, 0.00f, 0.00f, 0.00f, 0.00f, 0.00f, 0.00f,
    0.00f, 0.00f, 0.00f, 0.00f, 0.00f, 0.00f, 0.00f, 0.00f, 0.00f, 0.00f,
    0.00f, 0.00f, 0.00f, 0.00f, 0.00f, 0.00f, 0.00f, 0.00f, 0.00f, 0.00f,
    0.00f,
};
// Sample i lies at cmfStart + i * cmfStep, so index 39 is 555 nm. Both values must agree with the
// spacing of the tables.
const float cmfStart = 360.0f;
const float cmfStep = 5.0f;

// Not const, because they are assigned at load time by initColorSpaceMatrices; after that they are
// meant to be read only.
Matrix cieRgbToXyz, xyzToCieRgb, srgbToXyz, xyzToSrgb, cmfGramInverse;
Transform identityTransform;

namespace {

// The Matrix constructor takes columns, so the rows are transposed here. This lets the
// coefficients below be written in the usual row order.
Matrix fromRows(const Vector& r0, const Vector& r1, const Vector& r2) {
    return Matrix(Vector(r0.x, r1.x, r2.x), Vector(r0.y, r1.y, r2.y), Vector(r0.z, r1.z, r2.z));
}

// Row 2 of the inverse of the matrix with rows a: its cofactors over the given determinant.
Vector inverseThirdRow(const Vector a[3], float det) {
    // The middle cofactor carries the minus sign of the alternating pattern. For the CIE rows the
    // first component is 0.176204 * 0.0102048 / 0.33938813, about 0.0053.
    return Vector((a[1].x * a[2].y - a[1].y * a[2].x) / det, -(a[0].x * a[2].y - a[0].y * a[2].x) / det,
                  (a[0].x * a[1].y - a[0].y * a[1].x) / det);
}

// The inverse by cofactors over the determinant (rows in, rows out).
void invertRows(const double m[3][3], double inv[3][3]) {
    // Cofactors of the first row, used twice: expanded along that row they give the determinant,
    // and divided by it they form the first column of the inverse. The determinant must not be
    // zero.
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    inv[0][0] = c00 / det;
    inv[1][0] = c01 / det;
    inv[2][0] = c02 / det;
    inv[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    inv[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    inv[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    inv[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    inv[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    inv[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
}

}  // namespace

void initColorSpaceMatrices() {
    const Vector cie[3] = {Vector(0.488718f, 0.31068f, 0.200602f), Vector(0.176204f, 0.812985f, 0.0108109f),
                           Vector(0.0f, 0.0102048f, 0.989795f)};
    cieRgbToXyz = fromRows(cie[0], cie[1], cie[2]);
    // The first two rows of the inverse are literals and the third is derived from the forward
    // rows and a literal determinant. Changing a forward coefficient therefore means updating
    // those literals too. The sRGB pair below is built the same way.
    xyzToCieRgb = fromRows(Vector(2.3706727f, -0.9000386f, -0.47063425f),
                           Vector(-0.51388317f, 1.4253021f, 0.08858115f), inverseThirdRow(cie, 0.33938813f));
    const Vector srgb[3] = {Vector(0.412424f, 0.357579f, 0.180464f), Vector(0.212656f, 0.715158f, 0.0721856f),
                            Vector(0.0193324f, 0.119193f, 0.950444f)};
    srgbToXyz = fromRows(srgb[0], srgb[1], srgb[2]);
    xyzToSrgb = fromRows(Vector(3.2407086f, -1.5372592f, -0.49857038f),
                         Vector(-0.96925735f, 1.8759952f, 0.04155556f), inverseThirdRow(srgb, 0.20708854f));
    // Entry (j, k) of the Gram matrix is the sum over all samples of table j times table k. It is
    // summed and inverted in double precision and narrowed to float only when stored.
    const float* cmf[3] = {cmfX, cmfY, cmfZ};
    double gram[3][3] = {}, inv[3][3];
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < CMF_SAMPLES; ++i)
                gram[j][k] += double(cmf[j][i]) * cmf[k][i];
    invertRows(gram, inv);
    cmfGramInverse = fromRows(Vector(float(inv[0][0]), float(inv[0][1]), float(inv[0][2])),
                              Vector(float(inv[1][0]), float(inv[1][1]), float(inv[1][2])),
                              Vector(float(inv[2][0]), float(inv[2][1]), float(inv[2][2])));
}

void initColorGlobals() {
    identityTransform = Transform(Matrix(1.0f), Vector(0.0f, 0.0f, 0.0f));
    initColorSpaceMatrices();
}

// Nothing is clamped: colours outside the RGB gamut come out with negative components. For xyz (0,
// 1, 0) red is about -0.90 and green about 1.43.
Color xyzToRgb(const Vector& xyz) {
    const Vector rgb = xyzToCieRgb * xyz;
    return Color(rgb.x, rgb.y, rgb.z);
}

namespace {

// Set up once when the library that links these globals loads.
const bool colorGlobalsReady = (initColorGlobals(), true);

}  // namespace

}  // namespace QUtils
