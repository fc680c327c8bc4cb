// An area light for tests of the area-light base: a square of side "size" in the light's xy
// plane facing down its z axis, with its own adaptive sampler (a k x k grid of DMC points)
// from a per-thread pool, and a surface transparency parameter.
#pragma once

#include "framework/plugin/ObjectPool.h"
#include "framework/plugin/QuilPlugin.h"
#include "lights/area/common/PhotoAreaLight.h"
#include "lights/area/common/PhotoAreaLightSampler.h"

namespace QUtils {

class TestAreaLight;

class SquareSampler : public PhotoAreaLightSampler {
public:
    float initSample(QuilContext& sc, float& scale) override;
    bool samplePoint(const QuilContext& sc, float u, float v, AreaLightSample& sample) override;

    TestAreaLight* square = nullptr;
    Color color;  // the light's colour at the shading point
};

class TestAreaLight : public PhotoAreaLight {
public:
    TestAreaLight(QuilPluginDesc* desc, int paramFlags);
    ~TestAreaLight() override;

    void renderBegin(QuilRenderer* renderer) override;
    void renderEnd(QuilRenderer* renderer) override;

    float getPowerNormalization(int timeFlag, double time) override;
    float getSolidAngleFactor(const Vector& point, const Vector& dir, double time) override;
    using PhotoAreaLight::getSolidAngleFactor;
    void getEmittedColor(Color& c, QuilContext& sc, Color& transparency) override;
    PhotoAreaLightSampler* newAdaptiveSampler(QuilContext& sc) override;
    void deleteAdaptiveSampler(QuilContext& sc, PhotoAreaLightSampler* sampler) override;

    // The square's corner at (u, v) in [0, 1]^2 and its two edges.
    Vector corner() const;
    Vector edgeU() const { return transform.m.f[0] * size; }
    Vector edgeV() const { return transform.m.f[1] * size; }
    float area() const { return size * size; }

    // Frame state read by tests.
    using CommonLight::color;
    using CommonLight::intensityMult;
    using PhotoAreaLight::normal;
    using PhotoAreaLight::position;
    using PhotoAreaLight::subdivs;
    using PhotoAreaLight::lightPortal;
    using PhotoAreaLight::noDecay;
    using PhotoAreaLight::doubleSided;
    using PhotoAreaLight::parameterFlags;
    using PhotoLight::sampleColors;

private:
    float size = 1.0f;
    Color transparency;
    ObjectPoolArray<PoolElement<SquareSampler>> samplers;
};

class TestAreaLightDesc : public QuilPluginDesc {
public:
    TestAreaLightDesc(uint64_t id, const char* name, int paramFlags);

    uint64_t getPluginID() override { return id; }
    const char* getName() override { return name; }
    Plugin* newPlugin(PluginBase* host) override { return new TestAreaLight(this, flags); }
    void deletePlugin(Plugin* plugin) override { delete plugin; }
    int supportsInterface(InterfaceID iface) override;

private:
    PhotoAreaLightParams params;
    uint64_t id;
    const char* name;
    int flags;
};

}  // namespace QUtils
