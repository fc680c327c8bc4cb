// The beam and attenuation curves of the package-compatible lights, free of any light state.
#pragma once

namespace maxlights {

// s(t) = t t (3 - 2 t) for t in [0, 1].
inline float smoothStep(float t) { return t * t * (3.0f - 2.0f * t); }

// Beam factor of a rectangular beam at beam coordinates (px, py) already divided by the
// extents, r = hotspot / fallsize: 1 inside the hotspot rectangle, 0 outside the unit square,
// a smooth fall-off between; r >= 1 gives a hard edge.
float rectangleBeam(float px, float py, float r);
// Parallel beam at distance rho from its axis, fallsize radius R and hotspot radius H.
float parallelCircleBeam(float rho, float R, float H);
// Cone beam for the cosine c of the angle off the axis, cf and ch the cosines of the half
// fallsize and half hotspot angles.
float spotCircleBeam(float c, float cf, float ch);

// Near/far attenuation and decay at distance d.
struct DistanceAttenuation {
    int decayType = 0;
    float decayStart = 1.0f;
    int nearOn = 0;
    float nearStart = 0.0f, nearEnd = 0.0f;
    int farOn = 0;
    float farStart = 0.0f, farEnd = 0.0f;

    float at(float d) const;
};

}  // namespace maxlights
