// The cosine-power lobe fitted to a measured table, and the warp between directions and the
// unit square that the importance representation is built in: a view direction becomes
// (u_o, v_o) = (cos theta, azimuth / 2 pi), and a light direction, through the half vector H in
// the view's frame, becomes (u_h, v_h) = (cos^(n+1) of H's polar angle, H's azimuth / 2 pi).
// Densities are relative to the uniform hemisphere (no factor 1 / (2 pi)).
#pragma once

#include "materials/brdfs/sampled/SampledTable.h"

namespace QUtils {

class PhongLobeFit {
public:
    explicit PhongLobeFit(const SampledTable& table) : table(&table) {}

    // Fits the exponent to the table's values around the normal: up to 15 Newton steps from 20
    // on the squared error of a^(n-1) against the values normalised by their largest, each step
    // one that lowers the error. A table that is black there keeps the start value 20.
    void fitExponent();

    // The table value at the light and view of (u_h, v_h | u_o, v_o), divided by the lobe
    // density there. False (and black) when the light falls below the horizon, the density is
    // not positive or the value is not finite.
    bool resampledValue(float uh, float vh, float uo, float vo, Color& value) const;

    // The inverse warp of unit view v and light l, in double precision; p1 is the lobe density
    // of l (0 when l . H is below 1e-8).
    struct Params {
        double uh, vh, uo, vo, p1;
    };
    Params directionToParams(const Vector& v, const Vector& l) const;

    // The view direction of (u_o, v_o) and the light that (u_h, v_h) gives for it; lDotH is l . H
    // in double precision.
    Vector warpedLight(float uh, float vh, float uo, float vo, Vector& view, double& lDotH) const;
    // The lobe density at u_h for a light with l . H = lDotH: 0 below 1e-8.
    float lobeDensity(float uh, double lDotH) const;

    const SampledTable* table;
    float exponent = 10.0f;
};

}  // namespace QUtils
