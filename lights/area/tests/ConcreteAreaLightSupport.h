// Shared by the tests of the concrete area lights (rectangle, sphere): the light's adaptive
// sampler driven as the area-light base drives it, a photon context with scripted random
// numbers, the listing rows from "units" to "objectID", the core's registration object, the
// GPU record's check, and the shade data's default answers at a hit.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "framework/light/LightInterfaces.h"
#include "framework/tests/light/LightTestSupport.h"
#include "lights/area/common/PhotoAreaLight.h"
#include "lights/area/common/PhotoAreaLightSampler.h"
#include "qutils/QuilContext.h"
#include "qutils/ShadeInterfaces.h"
#include "qutils/StaticGeometry.h"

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

    // weight * mean(colour * cosine) over a stratified grid x grid: the light's estimate of the
    // irradiance over pi through a white diffuse BRDF.
    double estimate(int grid) {
        double sum = 0.0;
        for (int j = 0; j < grid; ++j)
            for (int i = 0; i < grid; ++i) {
                AreaLightSample sample;
                if (point((i + 0.5f) / grid, (j + 0.5f) / grid, sample))
                    sum += double(sample.color.g) * sample.cosine;
            }
        return double(sampler->weight) * sum / (double(grid) * grid);
    }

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

// The listing rows of the intensity and area-light parameters, with the optional ones that the
// parameter flags register.
inline std::string areaLightRows(int flags) {
    std::string rows =
        "  units: integer = 0, Units for the intensity (0 - default, 1 - lumens, 2 - lm/m/m/sr, 3 - watts, 4 - "
        "w/m/m/sr)\n"
        "  intensity: float = 1, Light intensity\n"
        "  intensity_tex: float texture, A float texture that if present will override the intensity parameter\n"
        "  subdivs: integer = 8\n"
        "  storeWithIrradianceMap: bool = false\n"
        "  invisible: bool = false\n"
        "  affectReflections: bool = true, true if the light appears in reflections and false otherwise\n";
    if (flags & AREA_PARAM_NO_DECAY)
        rows += "  noDecay: bool = false\n";
    if (flags & AREA_PARAM_DOUBLE_SIDED)
        rows += "  doubleSided: bool = false\n";
    if (flags & AREA_PARAM_LIGHT_PORTAL)
        rows += "  lightPortal: integer = 0, Specifies if the light is a portal light (0 - normal light, 1 - portal "
                "light, 2 - simple portal light)\n";
    return rows + "  objectID: integer = 0\n";
}

// The registration object the core hands light geometry.
class FakeRegistrar : public InstanceRegistrar {
public:
    uintptr_t registerInstance(QuilStaticGeometry*) override { return 1; }
    int unregisterInstance(QuilStaticGeometry*, uintptr_t) override { return 1; }
};

// A GPU record of the type with a 44-byte block: the type, the int 0, then the nine float words,
// and nothing written to standard output.
inline void expectRTRecord(RTLightInterface* rt, int type, const float (&words)[9]) {
    testing::internal::CaptureStdout();
    RTLightRecord* record = rt->getRTLightData();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, type);
    EXPECT_EQ(record->size, 44);
    int ints[2];
    std::memcpy(ints, record->data, sizeof(ints));
    EXPECT_EQ(ints[0], type);
    EXPECT_EQ(ints[1], 0);
    for (int i = 0; i < 9; ++i) {
        float f;
        std::memcpy(&f, static_cast<const char*>(record->data) + 4 * (i + 2), 4);
        EXPECT_EQ(f, words[i]) << "word " << i + 2;
    }
    rt->freeRTLightData(record);
}

// The shade data of a hit on a visible light with the object ID: the default answers, and the
// light's light and GPU parts.
inline void expectLightShadeData(PluginBase* shadeData, const FakeRegistrar& registrar, int objectID,
                                 PluginBase* light) {
    auto* defaults = static_cast<DefaultQuilShadeData*>(PluginBase::getInterface(shadeData, ShadeIDs::DefaultShadeData));
    ASSERT_NE(defaults, nullptr);
    const int registration = int(reinterpret_cast<uintptr_t>(&registrar));
    EXPECT_EQ(defaults->getNodeValue(0), registration);
    EXPECT_EQ(defaults->getMaterialValue(3), 0);
    EXPECT_EQ(defaults->getPrimaryVisibility(0), 1);
    EXPECT_EQ(defaults->getSecondNodeValue(0), objectID);
    EXPECT_EQ(defaults->getNodeValueOf(5), registration);
    EXPECT_EQ(defaults->getUserAttribute("x"), nullptr);
    EXPECT_EQ(PluginBase::getInterface(shadeData, LightInterfaceIDs::Light),
              PluginBase::getInterface(light, LightInterfaceIDs::Light));
    EXPECT_EQ(PluginBase::getInterface(shadeData, LightInterfaceIDs::RTLight),
              PluginBase::getInterface(light, LightInterfaceIDs::RTLight));
}

}  // namespace areatest
