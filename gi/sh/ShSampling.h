// Stateless helpers of SH baking and rendering: stratified sample directions over the sphere,
// barycentric interpolation of per-sample coefficient vectors, the barycentric coordinates of a
// ray's crossing with a triangle, and the mesh-array helpers of the exporter's sample points.
#pragma once

#include <functional>

#include "qutils/Types.h"

namespace QUtils {

// One uniform draw in [0, 1].
using ShUniformDraw = std::function<double()>;

// The run-time library's shared rand sequence, 15 bits a draw over 32767 (what the directions
// were designed for; glibc's rand has 31 bits, so its top 15 are taken).
double shRandDraw();

// Fills s * rows unit directions (up axis +y), rows = s, or s / 2 with hemispherical set (then
// every direction has y >= 0). Column i (0 .. s-1) and row j (0 .. rows-1) give direction
// i * rows + j, jittered by two draws u1, u2 within its stratum. Nothing is written when s < 1 or
// rows < 1. With the default draw it uses rand, whose state the process shares: call it outside
// the render threads.
void makeShDirections(Vector* directions, int s, int hemispherical, const ShUniformDraw& draw = shRandDraw);

// output[k * numChannels + c] = w0 * a(i0) + w1 * a(i1) + w2 * a(i2), a(i) being element
// (i * numCoeffs + k) * numChannels + c of coeffs. Nothing is written when either count is < 1.
void interpolateShCoeffs(float w0, float w1, float w2, int i0, int i1, int i2, const float* coeffs, float* output,
                         int numChannels, int numCoeffs);

// Barycentric weights (w0, w1, w2) of the point where the line P + t D crosses the plane of the
// triangle (v0, v1, v2), with no range test. A line parallel to the plane (or a degenerate
// triangle) gives the centroid weights (1/3, 1/3, 1/3) rather than a division by zero.
void rayTriangleBarycentrics(const Vector& P, const Vector& D, const Vector& v0, const Vector& v1, const Vector& v2,
                             float weights[3]);

// Zeroes the numVertices outputs, then adds normals[normal index of each face corner] to
// output[vertex index of that corner]. The sums are not normalised.
void sumCornerNormals(int numFaces, int numVertices, const Vector* normals, Vector* output, const int* vertexFaces,
                      const int* normalFaces);

// output[normal index of each face corner] = input[vertex index of that corner]; a slot shared
// by several corners keeps the last one written.
void scatterToNormalSlots(int numFaces, const Vector* input, Vector* output, const int* vertexFaces,
                          const int* normalFaces);

// Copies count vectors; nothing for count <= 0.
void copyVectors(const Vector* source, Vector* destination, int count);

}  // namespace QUtils
