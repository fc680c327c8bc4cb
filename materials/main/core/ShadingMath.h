// The small math routines of the main material's per-hit set-up and samplers: Fresnel
// reflectance, refraction directions, shading frames, 3x3 inversion, colour clamping, the
// light-sample weight, and the soft fold that keeps a direction above a plane. Built into
// every library that links quil_material_core (the glass and ramp materials too).
#pragma once

#include "qutils/Types.h"

namespace QUtils {

// Unpolarised dielectric reflectance of view direction v (towards the surface) at unit normal n
// (facing the viewer) with refracted direction t and relative index ior: the mean of the two
// squared Fresnel ratios, in double precision. 0 when |ior - 1| < 1e-6; ((ior - 1)/(ior + 1))^2
// when either cosine (-v.n, -t.n) exceeds 1; 1 when either cosine is exactly 0 (grazing view,
// or a refracted direction at the critical angle), where the ratios have no value.
float fresnelReflectance(const Vector& v, const Vector& n, const Vector& t, float ior);

// Each channel clamped to [lo, hi].
Color clampColor(const Color& c, float lo, float hi);

// The frame (u, v, n) around unit normal n, u and v from makeOrthonormalBasis.
Matrix frameFromNormal(const Vector& n);

// Inverts m in place by cofactors over the determinant (both in double precision). A
// determinant of exactly 0 leaves the zero matrix and answers false.
bool invertMatrix(Matrix& m);

// The refracted direction of d at a surface with unit normal n and relative index ior (d.n < 0:
// entering). tir is set to 1 when the answer is a total internal reflection while leaving (the
// mirror direction); d nearly along n (|n x d|^2 < 1e-6) passes unchanged. Entering with a
// sine above 1 (only with ior < 1) clamps to sine 0.95, cosine -0.31224993.
void getRefractDir(Vector& out, const Vector& d, const Vector& n, float ior, unsigned char& tir);

// The power heuristic that weights a light sample of density lightProb against the BRDF's own
// density brdfProb: lightProb^2 / (brdfProb^2 + lightProb^2), formed in double precision; 0 when
// both densities are 0.
float lightSampleWeight(float lightProb, float brdfProb);

// The Phong (and Blinn) exponent of a glossiness g below 1: 1/(1 - g)^3.5 - 1.
float phongExponent(float g);

// a.b formed in double precision.
double preciseDot(const Vector& a, const Vector& b);

// The direction at polar angle theta (given by its cosine) and azimuth phi = 6.2831855 u2 over
// the frame (t1, t2, a): t1 sin cos phi + t2 sin sin phi + a cos.
Vector lobeVector(const Vector& t1, const Vector& t2, const Vector& a, float cosTheta, float u2);

// x - 2 (x.h) h, the dot product in double precision.
Vector mirrorAbout(const Vector& x, const Vector& h);

// The normalized h = to - from (left unnormalized when shorter than 1e-6): the vector that
// direction differentials are mirrored about.
Vector differentialAxis(const Vector& to, const Vector& from);

// Pushes r smoothly to the side of the plane with unit normal p that sign s (-1 or +1) names,
// with margin m: with a = p.r, when s a > -m, r - p (a + m s (1 - (s a + m)/(m + 1))). For
// s = -1 this maps a in [-1, m] onto [0, m]. Not normalized again.
Vector foldAbovePlane(const Vector& r, const Vector& p, float s, float m);

}  // namespace QUtils
