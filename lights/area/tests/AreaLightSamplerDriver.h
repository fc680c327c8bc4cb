// Drives an area light as the area-light base does, for the tests of the concrete lights: its
// own adaptive sampler prepared at a shading point, and a photon context with scripted random
// numbers.
#pragma once

#include <utility>
#include <vector>

#include "framework/tests/light/LightTestSupport.h"
#include "lights/area/common/PhotoAreaLight.h"
#include "lights/area/common/PhotoAreaLightSampler.h"
#include "qutils/QuilContext.h"

namespace areatest {

using namespace QUtils;

// The light's own adaptive sampler, prepared for the context as the base prepares it.
struct SamplerDriver {
    SamplerDriver(PhotoAreaLight* light, QuilContext& sc) : light(light), sc(sc) {
        sampler = light->newAdaptiveSampler(sc);
        sampler->prepare(*light, sc, &brdf, nullptr);
        sampler->weight = sampler->initSample(sc, scale);
    }
    ~SamplerDriver() { light->deleteAdaptiveSampler(sc, sampler); }
    SamplerDriver(const SamplerDriver&) = delete;
    SamplerDriver& operator=(const SamplerDriver&) = delete;
    bool point(float u, float v, AreaLightSample& s) { return sampler->samplePoint(sc, u, v, s); }

    PhotoAreaLight* light;
    QuilContext& sc;
    lighttest::RecordingBrdf brdf;
    PhotoAreaLightSampler* sampler = nullptr;
    float scale = 1.0f;
};

// A diffuse photon context that asks for the origin terms and draws the given numbers in turn.
struct PhotonContext {
    PhotonContext(QuilRenderer* renderer, std::vector<float> values) : values(std::move(values)) {
        sc.renderer = renderer;
        sc.dmcValues = this->values.data();
        sc.dmcCount = int(this->values.size());
        sc.rayFlags = QuilContext::RAY_DIFFUSE_PHOTON | QuilContext::RAY_PHOTON_ORIGIN;
    }
    std::vector<float> values;
    QuilContext sc;
};

}  // namespace areatest
