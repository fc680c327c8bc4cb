// The volume through which the core has an EnvironmentFog shade ray segments: the fog below its
// height plane or inside its gizmos, uniform stretches analytically and the others by a march
// (EnvironmentFogVolume.cpp).
#pragma once

#include "qutils/MaterialServices.h"
#include "volumes/fog/FogParams.h"

namespace QUtils {
class QuilStaticGeometry;
}

namespace fog {

class FogShadeData;

class EnvironmentFogVolume : public QUtils::QuilVolume {
public:
    EnvironmentFogVolume(FogParams* params, QUtils::QuilStaticGeometry* owner)
        : own(owner == nullptr), params(params), owner(owner) {}

    // Shades the context's segment (segmentStart to the hit point) into its result record;
    // 1 when it wrote the record, 0 when it left the context untouched.
    int sampleSegment(QUtils::QuilContext& sc) override;
    // The fog's scale: 1.
    float getIOR(QUtils::QuilContext&) override { return 1.0f; }
    // The core's third volume operation, which the fog answers with its largest intensity.
    float getMaxTransmittance(QUtils::QuilContext& sc) override { return getMaxIntensity(sc); }
    // The larger of the fog colour's largest component and the emission's times its multiplier.
    float getMaxIntensity(QUtils::QuilContext& sc) const;

    // One stretch [a, b]: uniform fog, and fog that textures or edge fading make differ.
    void shadeHomogeneousSegment(QUtils::QuilContext& sc, const QUtils::Vector& a, const QUtils::Vector& b,
                                 FogShadeData* shadeData, QUtils::Color& colour, QUtils::Color& transparency) const;
    // ends: the segment as the shading call received it (fading without gizmos measures from
    // them).
    void shadeSegment(QUtils::QuilContext& sc, const QUtils::Vector& origin, const QUtils::Vector& a,
                      const QUtils::Vector& b, FogShadeData* shadeData, const QUtils::Vector (&ends)[2],
                      QUtils::Color& colour, QUtils::Color& transparency) const;

    bool own;  // made without an owner
    FogParams* params;
    QUtils::QuilStaticGeometry* owner;

private:
    // The fog's part of the segment below the height plane; false when none is.
    bool clipToHeight(QUtils::Vector& p0, QUtils::Vector& p1) const;
    void shadeStretch(QUtils::QuilContext& sc, bool uniform, const QUtils::Vector& a, const QUtils::Vector& b,
                      FogShadeData* shadeData, const QUtils::Vector (&ends)[2], QUtils::Color& colour,
                      QUtils::Color& transparency) const;
    void shadeGizmos(QUtils::QuilContext& sc, bool uniform, const QUtils::Vector (&ends)[2], QUtils::Color& colour,
                     QUtils::Color& transparency) const;
};

}  // namespace fog
