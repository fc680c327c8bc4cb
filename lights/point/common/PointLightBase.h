// Base of the omni, spot and IES lights: where the light is at a time of the frame, the light
// vector, and the photon set-up they share.
#pragma once

#include "framework/light/PhotoPointLight.h"

namespace QUtils {

class PointLightBase : public PhotoPointLight {
public:
    PointLightBase(QuilPluginDesc* desc, int options);

    void frameBegin(QuilRenderer* renderer) override;

    // The light position at normalised time t (motion samples interpolated in double).
    TracePoint positionAt(double t) const;
    // The light transform and its inverse at time t, blended element by element.
    TraceTransform transformAt(double t) const;
    TraceTransform inverseTransformAt(double t) const;

    // Light position at the context's time minus the hit point.
    Vector getLightVector(const QuilContext& sc) override;

    // Photon multiplier: diffuseMult for diffuse photons, else causticMult, times weight.
    float photonMultiplier(const QuilContext& sc, float weight) const;
    // Photon time drawn from the context (0 without motion blur).
    double drawPhotonTime(QuilContext& sc) const;
    // Starts the photon ray at time t and writes its power, the light's colour at the photon's
    // time times powerScale; with the origin-terms flag also the emission weight 1, the
    // solid-angle factor and a zero origin normal.
    void emitFrom(QuilContext& sc, const TracePoint& origin, const Vector& dir, double t, float powerScale,
                  float solidAngle) const;

    // The light's colour at the first motion sample (the GPU records').
    Color firstSampleColor() const;

protected:
    // A per-sample transform table at time t (still: the frame's transform of a static light).
    TraceTransform blendAt(const Table<TraceTransform>& samples, const TraceTransform& still, double t) const;

    int motionBlurOn = 0;
    float shutterEfficiency = 1.0f;
};

}  // namespace QUtils
