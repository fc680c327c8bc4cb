// "TexQuilFurSampler": the distance along the fur strand of the hit, in [0, 1] (0 off fur), as
// the float texture of its output parameter "distance_along_strand". The plug-in itself answers
// only the plug-in interface.
#pragma once

#include "framework/plugin/QuilPlugin.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

class TexQuilFurSamplerParams : public QuilParameterListDesc {
public:
    TexQuilFurSamplerParams();
};

class DistanceAlongStrandTex : public TextureFloatInterface {
public:
    PluginBase* getPlugin() override { return nullptr; }
    float getTexFloat(QuilContext& rc) override;
    void getTexFloatBounds(float& min, float& max) override {
        min = 0.0f;
        max = 1.0f;
    }
};

class TexQuilFurSampler : public QuilPlugin {
public:
    explicit TexQuilFurSampler(QuilPluginDesc* desc);

private:
    DistanceAlongStrandTex distanceAlongStrand;
};

}  // namespace QUtils
