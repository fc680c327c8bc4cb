// The attenuated layer of the package-compatible lights: near and far attenuation, decay, and
// the shape of the soft shadows (a box along the light's axes, or a sphere).
#pragma once

#include "maxcompat/lights/BeamShapes.h"
#include "maxcompat/lights/ProjectorLight.h"

class AttenLight : public ProjectorLight {
public:
    explicit AttenLight(QUtils::QuilPluginDesc* desc);

    void frameBegin(QUtils::QuilRenderer* renderer) override;

    float distanceAttenuation(float d) const { return attenuation.at(d); }

    // Probabilities of the box's six faces and their running sums (the last one 1); all 0 for a
    // box without area.
    const float* faceProbabilities() const { return faceProb; }

protected:
    // Vector from `from` to a point of the soft-shadow shape around the light's position at
    // the context's time, for (u, v) in [0, 1); to the position itself without soft shadows.
    QUtils::Vector shadowShapeVector(const QUtils::QuilContext& sc, const QUtils::TracePoint& from, float u,
                                     float v) const;
    // The shape's point for (u, v) around P, with the light's matrix M.
    QUtils::TracePoint shadowShapePoint(const QUtils::TracePoint& P, const QUtils::Matrix& M, float u, float v) const;

    maxlights::DistanceAttenuation attenuation;
    int shadowShape = 0;
    float shadowRadius1 = 0.0f;
    float shadowRadius2 = 0.0f;
    float faceProb[6] = {};
    float faceSum[6] = {};

private:
    void buildFaceDistribution();
    QUtils::Vector boxPoint(float u, float v) const;
};
