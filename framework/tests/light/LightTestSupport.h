// Shared pieces of the light tests: a scene that drives a test light in-process through the
// stand-in core's host, a recording BRDF, a scripted occluder, a channel writer and a render
// channel plug-in.
#pragma once

#include <memory>
#include <vector>

#include "TestPointLight.h"
#include "qutils/LightingSettings.h"
#include "qutils/QuilContext.h"
#include "qutils/RenderChannels.h"
#include "qutils/Samplers.h"
#include "qutils/SceneHost.h"

namespace lighttest {

using namespace QUtils;

// A test light made by its descriptor through the host, with render and frame helpers.
class LightScene {
public:
    explicit LightScene(int options = 0)
        : desc(2026121390, "InProcessTestLight", options, true) {
        desc.registerPlugin(&host);
        light = static_cast<TestPointLight*>(host.createPlugin("InProcessTestLight"));
    }

    void set(const char* name, const ParamItem& value) { host.setParam(light, name, value); }
    void setKeys(const char* name, const std::vector<std::pair<double, ParamItem>>& keys) {
        host.setParamKeys(light, name, keys);
    }
    StandInRenderer& renderer() { return host.getRenderer(); }
    QuilSequenceData& sequence() { return renderer().sequence; }

    // Publishes the render-wide light values in the sequence data.
    LightingSettings& lighting() {
        if (!settings) {
            settings.reset(new LightingSettings);
            sequence().addInterface(settings.get(), 0);
        }
        return *settings;
    }
    // Motion blur over [0, 1] with n parameter samples.
    void motionBlur(int n) {
        sequence().motionBlurOn = 1;
        set("nsamples", ParamItem::fromInt(n));
        renderer().frame.blurStart = 0.0;
        renderer().frame.blurEnd = 1.0;
    }

    void begin(double time = 0.0) {
        host.renderBegin();
        host.frameBegin(time);
    }

    ~LightScene() {
        if (settings)
            sequence().removeInterface(settings.get());
    }

    TestPointLightDesc desc;  // outlives the host, which unregisters it
    SceneHost host;
    TestPointLight* light = nullptr;
    std::unique_ptr<LightingSettings> settings;
};

// A BRDF that reflects the shaded light unchanged and records every call.
class RecordingBrdf : public BRDFSampler {
public:
    struct Call {
        Vector dir;
        Color shaded, unshadowed;
        float probLight;
        int flags;
    };
    Color eval(const QuilContext&, const Vector& dir, Color& shaded, Color& unshadowed, float probLight,
               int flags) override {
        calls.push_back({dir, shaded, unshadowed, probLight, flags});
        return shaded;
    }
    void multiplyLight(float factor) override { multipliers.push_back(factor); }

    std::vector<Call> calls;
    std::vector<float> multipliers;
};

// Every shadow ray meets the same opacity; rays are counted.
class ScriptedOccluder : public ShadowOccluder {
public:
    explicit ScriptedOccluder(const Color& opacity) : value(opacity) {}
    Color opacity(const QuilContext& ray) override {
        rays.push_back(ray);
        return value;
    }
    Color value;
    std::vector<QuilContext> rays;
};

class RecordingWriter : public ChannelWriter {
public:
    struct Write {
        int channel;
        Color value;
    };
    void writeColor(int channel, const Color& value) override { writes.push_back({channel, value}); }
    std::vector<Write> writes;
};

// A render-channel plug-in with a fixed channel index.
class FakeChannel : public PluginBase, public RenderChannelInterface {
public:
    explicit FakeChannel(int index) : index(index) {}
    PluginInterface* getInterface(InterfaceID id) override {
        return id == RenderChannelInterface::ID ? static_cast<RenderChannelInterface*>(this) : PluginBase::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }
    void setupSequenceData(QuilSequenceData*) override {}
    int getChannelIndex() override { return index; }
    int index;
};

// A shading point at the origin of a surface facing +z, lit by a light straight above.
inline QuilContext surfacePoint() {
    QuilContext sc;
    sc.hitKind = 1;
    sc.geomNormal = Vector(0.0f, 0.0f, 1.0f);
    sc.bumpedNormal = Vector(0.0f, 0.0f, 1.0f);
    return sc;
}

inline Transform lightAt(float x, float y, float z) { return Transform(Matrix(1.0f), Vector(x, y, z)); }

// A light 10 above the shading point sc (surfacePoint()), with no cut-off. begin() hands sc
// the render-wide light values.
struct OverheadLightScene : LightScene {
    OverheadLightScene() {
        set("transform", ParamItem::fromTransform(lightAt(0.0f, 0.0f, 10.0f)));
        set("cutoffThreshold", ParamItem::fromFloat(0.0f));
        sc = surfacePoint();
    }
    void begin() {
        LightScene::begin();
        sc.lighting = settings.get();
    }
    QuilContext sc;
};

}  // namespace lighttest
