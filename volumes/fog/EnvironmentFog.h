// EnvironmentFog: participating media that fill the scene below a height plane or the insides
// of mesh gizmos (EnvironmentFog.cpp).
#pragma once

#include "framework/plugin/QuilVolumetric.h"
#include "volumes/fog/EnvironmentFogVolume.h"
#include "volumes/fog/FogParams.h"

namespace fog {

class EnvironmentFog : public QUtils::QuilVolumetric {
public:
    explicit EnvironmentFog(QUtils::QuilPluginDesc* desc);
    ~EnvironmentFog() override;

    void frameBegin(QUtils::QuilRenderer* renderer) override;

    QUtils::QuilVolume* newVolume(QUtils::QuilStaticGeometry* owner) override;
    void deleteVolume(QUtils::QuilVolume* volume) override;

    // The fog's own volume operations are those of its embedded volume.
    int sampleSegment(QUtils::QuilContext& sc) override { return volume.sampleSegment(sc); }
    float getIOR(QUtils::QuilContext& sc) override { return volume.getIOR(sc); }
    float getMaxTransmittance(QUtils::QuilContext& sc) override { return volume.getMaxTransmittance(sc); }

    const FogParams& getParams() const { return params; }

private:
    FogParams params;
    EnvironmentFogVolume volume{&params, nullptr};
};

class EnvironmentFogDesc final : public UserPluginDesc<EnvironmentFog> {
public:
    EnvironmentFogDesc();
    Plugin* newPlugin(PluginBase* host) override;
};

}  // namespace fog
