// The one spherical-harmonics basis of the library: real and orthonormal over the unit sphere,
// with the Condon-Shortley phase and z as the polar axis. Positive m goes with cos(m phi) (built
// from x), negative m with sin(|m| phi) (built from y); coefficient index k = l * l + l + m.
//
// The basis is evaluated by a recurrence over the bands that needs no trigonometric function and
// no square root per direction: every square root sits in the tables A and B, built once.
#pragma once

#include "gi/sh/ShBandRows.h"

namespace QUtils {

// Y_0^0 = 1 / (2 sqrt(pi)).
constexpr float shY00 = 0.28209478f;

// The recurrence tables A and B of bands 0 .. order (only m >= 0 of each row is used).
class ShRecurrenceTables {
public:
    void build(int order);
    void release();
    bool empty() const { return a.empty(); }
    const float* const* aRows() const { return a.bands(); }
    const float* const* bRows() const { return b.bands(); }

private:
    ShBandRows a, b;
};

// Writes Y_l^m(x, y, z) into Y[l][m] for every band l <= order, in single precision. (x, y, z) is
// a unit direction; A and B are the tables of at least that order. Allocates nothing.
void evalShBasis(float x, float y, float z, const float* const* A, const float* const* B, int order,
                 float* const* Y);

inline void evalShBasis(float x, float y, float z, const ShRecurrenceTables& tables, int order,
                        float* const* Y) {
    evalShBasis(x, y, z, tables.aRows(), tables.bRows(), order, Y);
}

}  // namespace QUtils
