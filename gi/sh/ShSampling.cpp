/*
 * Builds stratified sphere directions, blends coefficient vectors with barycentric weights, and
 * moves normals between vertex and normal-slot indexing through a mesh's face corners. The weights
 * from rayTriangleBarycentrics are in the order interpolateShCoeffs takes them, one per triangle
 * corner. The functions keep no data between calls, though the default draw advances the
 * process-wide rand state. Callers own and size the arrays.
 */
#include "gi/sh/ShSampling.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace QUtils {

double shRandDraw() { return static_cast<double>((std::rand() >> 16) & 0x7fff) / 32767.0; }

void makeShDirections(Vector* directions, int s, int hemispherical, const ShUniformDraw& draw) {
    // Rounds down, so an odd s leaves a gap above the equator: s = 5 gives 2 rows and t reaches at
    // most 0.4, hence y >= 0.2 up to rounding.
    const int rows = hemispherical ? s / 2 : s;
    if (s < 1 || rows < 1) return;
    const double twoPi = 6.2831854820251465;  // 2 pi in single precision
    for (int i = 0; i < s; ++i) {
        for (int j = 0; j < rows; ++j) {
            const double u1 = draw();
            const double u2 = draw();
            const double phi = twoPi * (i + u1) / s;
            // Height y = 1 - 2t is linear in t, so equal steps of t cover equal areas of the
            // sphere. With s = 4, j = 1, u2 = 0.5, t is 0.375, y is 0.25 and r is about 0.968, a
            // unit vector. Dividing by s rather than rows is what confines the hemispherical case
            // to the upper half.
            const double t = (j + u2) / s;
            const double r = 2.0 * std::sqrt(t * (1.0 - t));
            directions[static_cast<size_t>(i) * rows + j] =
                Vector(static_cast<float>(r * std::cos(phi)), static_cast<float>(1.0 - 2.0 * t),
                       static_cast<float>(r * std::sin(phi)));
        }
    }
}

void interpolateShCoeffs(float w0, float w1, float w2, int i0, int i1, int i2, const float* coeffs, float* output,
                         int numChannels, int numCoeffs) {
    if (numChannels < 1 || numCoeffs < 1) return;
    const size_t stride = static_cast<size_t>(numCoeffs) * numChannels;
    // With 4 coefficients and 3 channels the stride is 12, so sample 2 starts at float 24.
    const float* a0 = coeffs + i0 * stride;
    const float* a1 = coeffs + i1 * stride;
    const float* a2 = coeffs + i2 * stride;
    for (size_t e = 0; e < stride; ++e) output[e] = w0 * a0[e] + w1 * a1[e] + w2 * a2[e];
}

namespace {

// Cross product formed in double from single-precision inputs, rounded to single precision.
Vector crossRounded(const Vector& a, const Vector& b) {
    return Vector(static_cast<float>(static_cast<double>(a.y) * b.z - static_cast<double>(a.z) * b.y),
                  static_cast<float>(static_cast<double>(a.z) * b.x - static_cast<double>(a.x) * b.z),
                  static_cast<float>(static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x));
}

double dotDouble(const Vector& a, const Vector& b) {
    return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
}

}  // namespace

void rayTriangleBarycentrics(const Vector& P, const Vector& D, const Vector& v0, const Vector& v1, const Vector& v2,
                             float weights[3]) {
    const Vector e1 = v1 - v0;
    const Vector e2 = v2 - v0;
    const Vector p = crossRounded(D, e2);
    const double det = dotDouble(e1, p);
    const Vector T = P - v0;
    const Vector q = crossRounded(T, e1);
    const double invDet = det != 0.0 ? 1.0 / det : 0.0;
    const float w1 = static_cast<float>(dotDouble(T, p) * invDet);
    const float w2 = static_cast<float>(dotDouble(D, q) * invDet);
    // Taken as the remainder so that the weights sum to 1 up to rounding. A crossing outside the
    // triangle gives a negative weight: w1 = 0.8 and w2 = 0.5 leave -0.3.
    const float w0 = 1.0f - w1 - w2;
    // A tiny but nonzero det can still overflow the quotients, which the finite tests catch.
    if (det == 0.0 || !std::isfinite(w0) || !std::isfinite(w1) || !std::isfinite(w2)) {
        weights[0] = weights[1] = weights[2] = 1.0f / 3.0f;
        return;
    }
    weights[0] = w0;
    weights[1] = w1;
    weights[2] = w2;
}

void sumCornerNormals(int numFaces, int numVertices, const Vector* normals, Vector* output, const int* vertexFaces,
                      const int* normalFaces) {
    for (int v = 0; v < numVertices; ++v) output[v] = Vector();
    // The test keeps a negative face count from turning into a huge unsigned one.
    const size_t corners = numFaces > 0 ? static_cast<size_t>(numFaces) * 3 : 0;
    for (size_t c = 0; c < corners; ++c) output[vertexFaces[c]] += normals[normalFaces[c]];
}

void scatterToNormalSlots(int numFaces, const Vector* input, Vector* output, const int* vertexFaces,
                          const int* normalFaces) {
    const size_t corners = numFaces > 0 ? static_cast<size_t>(numFaces) * 3 : 0;
    // Slots that no corner names keep whatever output held before.
    for (size_t c = 0; c < corners; ++c) output[normalFaces[c]] = input[vertexFaces[c]];
}

void copyVectors(const Vector* source, Vector* destination, int count) {
    if (count > 0) std::memcpy(static_cast<void*>(destination), source, sizeof(Vector) * count);
}

}  // namespace QUtils
