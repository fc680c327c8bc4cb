// Shared pieces of the area-light tests: the square test light made in-process through the
// stand-in host, 2 above a shading point at the origin of a surface facing +z, with no cut-off;
// and the recording helpers of the core's services (those of the light-base tests, and more).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TestAreaLight.h"
#include "framework/tests/light/LightTestSupport.h"
#include "qutils/LightingSettings.h"
#include "qutils/MaterialServices.h"
#include "qutils/MaterialSettings.h"
#include "qutils/QuilContext.h"
#include "qutils/RenderChannels.h"
#include "qutils/SceneHost.h"

namespace areatest {

using namespace QUtils;
using lighttest::RecordingBrdf;
using lighttest::RecordingWriter;
using FixedOccluder = lighttest::ScriptedOccluder;

constexpr float PI = 3.14159265358979f;

inline void expectColor(const Color& actual, const Color& expected, const char* what) {
    EXPECT_NEAR(actual.r, expected.r, 1e-5f) << what;
    EXPECT_NEAR(actual.g, expected.g, 1e-5f) << what;
    EXPECT_NEAR(actual.b, expected.b, 1e-5f) << what;
}

class CountingRecorder : public MaterialRecorder {
public:
    void traced(const SpawnRecord& spawn) override { spawns.push_back(spawn); }
    void integrated(int count, int streamID) override { integrations.push_back({count, streamID}); }
    std::vector<SpawnRecord> spawns;
    std::vector<std::pair<int, int>> integrations;
};

// Answers every trace with one colour and hit identifier, and notes the stored-lights counter
// of each traced context.
class FixedScript : public TraceScript {
public:
    TraceAnswer trace(const QuilContext& ray) override {
        storedLights.push_back(ray.storedLights);
        return answer;
    }
    TraceAnswer answer;
    std::vector<int> storedLights;
};

inline Transform placedAt(float x, float y, float z) { return Transform(Matrix(1.0f), Vector(x, y, z)); }

struct AreaScene {
    explicit AreaScene(int flags = 7) : desc(2026121499, "InProcessAreaLight", flags) {
        desc.registerPlugin(&host);
        light = static_cast<TestAreaLight*>(host.createPlugin("InProcessAreaLight"));
        set("transform", ParamItem::fromTransform(placedAt(0.0f, 0.0f, 2.0f)));
        set("cutoffThreshold", ParamItem::fromFloat(0.0f));
        sequence().addInterface(&lighting, 0);
        sequence().addInterface(&materials, 0);
        sc.hitKind = 1;
        sc.geomNormal = sc.bumpedNormal = Vector(0.0f, 0.0f, 1.0f);
        sc.hitInfo.hitID = 77;
        sc.lighting = &lighting;
        sc.renderer = &host.getRenderer();
    }
    ~AreaScene() {
        sequence().removeInterface(&lighting);
        sequence().removeInterface(&materials);
    }
    void set(const char* name, const ParamItem& value) { host.setParam(light, name, value); }
    QuilSequenceData& sequence() { return host.getRenderer().sequence; }
    void begin(double time = 0.0) {
        host.renderBegin();
        host.frameBegin(time);
    }

    TestAreaLightDesc desc;
    SceneHost host;
    TestAreaLight* light = nullptr;
    LightingSettings lighting;
    MaterialSettings materials;
    QuilContext sc;
};

}  // namespace areatest
