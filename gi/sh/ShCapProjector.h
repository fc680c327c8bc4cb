// Projects a uniform spherical cap (a light seen as a disc of some angular radius) onto the SH
// basis. The cap is normalised to integrate to 1 over the sphere; by the Funk-Hecke theorem its
// coefficients are e_l * Y_l^m(axis), e_l being the mean of the Legendre polynomial P_l over the
// cap, (1 / (1 - cos a)) * integral from cos a to 1 of P_l(t) dt.
#pragma once

#include <memory>

#include "gi/sh/ShBandRows.h"
#include "gi/sh/ShBasis.h"

namespace QUtils {

class ShCapProjector {
public:
    // Radii below this are raised to it: a narrower cap adds nothing a point would not.
    static constexpr float minAngle = 0.017f;

    ShCapProjector() = default;
    ShCapProjector(const ShCapProjector&) = delete;
    ShCapProjector& operator=(const ShCapProjector&) = delete;

    // Sets the order and the angle and builds the tables. Once initialised, further calls are
    // ignored until release; a negative order is refused (the projector stays uninitialised).
    void init(int order, float angle);
    // The coefficients of the unit-integral cap of the given radius about the unit axis
    // (x, y, z), as band rows (ShBandRows.h) valid until the next call; null before init.
    float* const* project(float x, float y, float z, float angle);
    void release();

    bool initialised() const { return capFactors != nullptr; }
    int order() const { return bandOrder; }
    float angle() const { return capAngle; }
    // e_0 .. e_order of the last angle set.
    const float* factors() const { return capFactors.get(); }

private:
    void computeCapFactors(float angle);

    int bandOrder = 0;
    float capAngle = 0.0f;
    std::unique_ptr<float[]> capFactors;  // order + 2 entries, the last one unused
    ShBandRows result;
    ShBandRows basisValues;
    ShRecurrenceTables tables;
};

}  // namespace QUtils
