// The environment fog for its benchmarks: the fog library loaded from the built plug-in folder
// under a directional light, uniform or marched through a constant density texture, and render
// thread t's context set up for a camera segment from the origin 20 units along z.
#pragma once

#include "qutils/LightManager.h"
#include "qutils/MaterialServices.h"
#include "qutils/SceneHost.h"
#include "qutils/TextureInterfaces.h"

namespace fogbench {

using namespace QUtils;

class ConstantDensity : public PluginBase, public TextureFloatInterface {
public:
    PluginInterface* getInterface(InterfaceID id) override {
        return id == TextureInterfaceIDs::TextureFloat ? static_cast<TextureFloatInterface*>(this)
                                                       : PluginBase::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }
    float getTexFloat(QuilContext&) override { return 0.5f; }
    void getTexFloatBounds(float& lo, float& hi) override { lo = hi = 0.5f; }
};

enum class FogKind { Uniform, Stepped, SingleSample };

// Parameters may be set between construction and begin.
struct SegmentScene {
    SegmentScene(FogKind kind, int threads) {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_VolumeEnvironmentFog.so");
        lights.addLight({Vector(0, 0, 1), Color(1, 1, 1), Color(1, 1, 1), 1.0f, 1});
        host.getRenderer().sequence.defaultLightManager = &lights;
        host.getRenderer().setThreadCount(threads);
        fog = host.createPlugin("EnvironmentFog");
        host.setParam(fog, "use_height", ParamItem::fromBool(false));
        host.setParam(fog, "color", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
        host.setParam(fog, "subdivs", ParamItem::fromInt(kind == FogKind::SingleSample ? 1 : 4));
        if (kind != FogKind::Uniform) host.setParam(fog, "density_tex", ParamItem::fromPlugin(&density));
        host.setParam(fog, "tex_samples", ParamItem::fromInt(4));
    }
    ~SegmentScene() {
        if (!volume) return;
        host.frameEnd();
        host.renderEnd();
    }
    void begin() {
        host.renderBegin();
        host.frameBegin(0.0);
        volume = VolumetricInterface::volumeOf(fog);
    }
    // Thread t's context for the segment.
    QuilContext& segmentContext(int t) {
        QuilContext& sc = *host.getRenderer().getShadeContext(t);
        sc.rayFlags = QuilContext::RAY_CAMERA;
        sc.rayHit = 1;
        sc.rayDir = Vector(0, 0, 1);
        sc.segmentStart = TracePoint(0, 0, 0);
        sc.shadePoint = TracePoint(0, 0, 20);
        return sc;
    }

    SceneHost host;
    DefaultGlobalLightManager lights;
    ConstantDensity density;
    Plugin* fog = nullptr;
    QuilVolume* volume = nullptr;
};

}  // namespace fogbench
