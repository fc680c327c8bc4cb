// A point light for tests: the omni-like operations that the point-light bases call (power
// normalisation 4 pi^2, a sphere or box emitter for soft shadows, the vector to the light's
// position and a constant filter colour), and public access to the bases' frame state.
#pragma once

#include "framework/light/LightParams.h"
#include "framework/light/PhotoPointLight.h"
#include "framework/plugin/QuilPlugin.h"

namespace QUtils {

enum TestShadowShape { SHADOW_SHAPE_BOX = 0, SHADOW_SHAPE_SPHERE = 1 };

class TestPointLight : public PhotoPointLight {
public:
    TestPointLight(QuilPluginDesc* desc, int options);

    void frameBegin(QuilRenderer* renderer) override;

    float getPowerNormalization(int timeFlag, double time) override { return 39.47842f; }
    Vector getLightPoint(const QuilContext& sc, const TracePoint& origin, float u, float v, float* weight,
                         const void* extra) override;
    Vector getLightVector(const QuilContext& sc) override;
    Color getLightFilter(const QuilContext& sc) override { return filterColor; }
    void getLightAt(Color& result, QuilContext& sc, BRDFSampler& brdf, int flag) override {
        getShadowedLight(result, sc, brdf, flag, nullptr);
    }

    // Frame state of the bases, read by tests.
    using CommonLight::enabled;
    using CommonLight::transform;
    using CommonLight::inverseTransform;
    using CommonLight::color;
    using CommonLight::shadowColor;
    using CommonLight::contributionFlags;
    using CommonLight::separateContributions;
    using CommonLight::intensityMult;
    using CommonLight::channelIndices;
    using CommonLight::rawChannelIndices;
    using CommonLight::diffuseChannelIndices;
    using CommonLight::specularChannelIndices;
    using CommonLight::motionSamples;
    using CommonLight::samplePositions;
    using CommonLight::sampleTransforms;
    using CommonLight::sampleInverseTransforms;
    using PhotoLight::units;
    using PhotoLight::intensity;
    using PhotoLight::textured;
    using PhotoLight::sampleColors;
    using PhotoLight::sampleShadowColors;
    using PhotoLight::sampleIntensities;
    using PhotoPointLight::shadowRadius;
    using PhotoPointLight::softShadows;
    using PhotoPointLight::areaSpeculars;
    using PhotoPointLight::sampleHandle;

private:
    Vector boxPoint(float u, float v) const;
    void buildFaceTable();

    int shadowShape = SHADOW_SHAPE_SPHERE;
    float shadowRadius1 = 0.0f;
    float shadowRadius2 = 0.0f;
    Color filterColor{1.0f, 1.0f, 1.0f};
    float faceTable[6] = {};  // cumulative face weights of the box, ending at 1 (all 0: degenerate)
};

// Descriptor of the test light for one option word. With shape parameters the description
// adds "shadowShape", "shadowRadius1", "shadowRadius2" and "filter_color" after the bases'.
class TestPointLightDesc : public QuilPluginDesc {
public:
    TestPointLightDesc(uint64_t id, const char* name, int options, bool shapeParams);

    uint64_t getPluginID() override { return id; }
    const char* getName() override { return name; }
    Plugin* newPlugin(PluginBase* host) override { return new TestPointLight(this, options); }
    void deletePlugin(Plugin* plugin) override { delete plugin; }
    int supportsInterface(InterfaceID iface) override;

private:
    PhotoPointLightParams params;
    uint64_t id;
    const char* name;
    int options;
};

}  // namespace QUtils
