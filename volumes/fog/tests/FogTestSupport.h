// Shared pieces of the fog tests: the fog library and the static mesh loaded through the
// stand-in host, unit-cube gizmos, constant textures that count their reads, and a shading
// context set up for one segment.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "qutils/LightManager.h"
#include "qutils/MaterialServices.h"
#include "qutils/SceneHost.h"
#include "qutils/TextureInterfaces.h"
#include "volumes/fog/EnvironmentFog.h"
#include "volumes/fog/FogGizmo.h"

namespace fogtest {

using namespace QUtils;

// A float texture answering a constant (or a function of the hit point), counting its reads
// and noting the shade instance it saw last.
class FloatTexture : public PluginBase, public TextureFloatInterface {
public:
    explicit FloatTexture(float value = 1.0f) : value(value) {}
    PluginInterface* getInterface(InterfaceID id) override {
        return id == TextureInterfaceIDs::TextureFloat ? static_cast<TextureFloatInterface*>(this)
                                                       : PluginBase::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }
    float getTexFloat(QuilContext& rc) override {
        ++reads;
        lastInstance = rc.shadeInstance;
        lastPoint = rc.shadePoint;
        return value;
    }
    void getTexFloatBounds(float& lo, float& hi) override { lo = hi = value; }
    float value;
    int reads = 0;
    PluginBase* lastInstance = nullptr;
    TracePoint lastPoint;
};

class ColorTexture : public PluginBase, public TextureInterface {
public:
    explicit ColorTexture(const Color& value) : value(value) {}
    PluginInterface* getInterface(InterfaceID id) override {
        return id == TextureInterfaceIDs::Texture ? static_cast<TextureInterface*>(this) : PluginBase::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }
    AColor getTexColor(QuilContext&) override {
        ++reads;
        return AColor(value, 1.0f);
    }
    void getTexColorBounds(AColor& lo, AColor& hi) override { lo = hi = AColor(value, 1.0f); }
    Color value;
    int reads = 0;
};

// A light as the fog's lists hold it.
class TestLight : public PluginBase, public PluginInterface {
public:
    PluginInterface* getInterface(InterfaceID id) override {
        return id == 0x77780005 ? static_cast<PluginInterface*>(this) : PluginBase::getInterface(id);
    }
    InterfaceID getInterfaceID() const override { return 0x77780005; }
    PluginBase* getPlugin() override { return this; }
};

// A gizmo that answers with scripted records (or lies about how many it wrote).
class ScriptedGizmo : public PluginBase, public fog::EnvFogGizmoInterface {
public:
    PluginInterface* getInterface(InterfaceID id) override {
        return id == ID ? static_cast<EnvFogGizmoInterface*>(this) : PluginBase::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }
    int getIntervals(QuilContext&, const Vector&, const Vector&, fog::GizmoInterval* records, int capacity) override {
        const int n = std::min(capacity, int(script.size()));
        for (int i = 0; i < n; ++i) records[i] = {script[i].first, script[i].second, this, 0};
        return reported >= 0 ? reported : 2 * n;
    }
    void getFadeDistance(const Vector&, float limit, float& d) override { d = distance; }
    fog::LightTable* getLights() override { return lights; }
    float getFadeOutRadius() override { return radius; }

    std::vector<std::pair<double, double>> script;
    int reported = -1;
    fog::LightTable* lights = nullptr;
    float distance = 0.0f, radius = 0.0f;
};

// The unit cube [0, 1]^3 with outward faces.
inline std::vector<Vector> cubeVertices() {
    return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
}
inline std::vector<int> cubeFaces() {
    return {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
}

struct FogScene {
    FogScene() {
        EXPECT_NE(host.loadLibrary(QUIL_PLUGIN_DIR "/quil_VolumeEnvironmentFog.so"), nullptr);
        EXPECT_NE(host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomStaticMesh.so"), nullptr);
        fogPlugin = host.createPlugin("EnvironmentFog", "fog1");
        host.getRenderer().sequence.defaultLightManager = &lights;
    }
    ~FogScene() {
        if (begun) {
            host.frameEnd();
            host.renderEnd();
        }
    }

    void set(const char* name, const ParamItem& value) { EXPECT_EQ(host.setParam(fogPlugin, name, value), 1) << name; }
    // A unit cube gizmo moved by offset (and its mesh).
    Plugin* addCube(const Vector& offset, const char* name = nullptr) {
        Plugin* mesh = host.createPlugin("GeomStaticMesh");
        host.setParam(mesh, "vertices", ParamItem::vectorList(cubeVertices()));
        host.setParam(mesh, "faces", ParamItem::intList(cubeFaces()));
        Plugin* gizmo = host.createPlugin("EnvFogMeshGizmo", name);
        host.setParam(gizmo, "geometry", ParamItem::fromPlugin(mesh));
        host.setParam(gizmo, "transform", ParamItem::fromTransform(Transform(Matrix(1.0f), offset)));
        gizmos.push_back(ParamItem::fromPlugin(gizmo));
        return gizmo;
    }
    void begin() {
        if (!gizmos.empty()) set("gizmos", ParamItem::list(gizmos));
        host.renderBegin();
        host.frameBegin(0.0);
        begun = true;
    }
    const fog::FogParams& params() { return static_cast<fog::EnvironmentFog*>(fogPlugin)->getParams(); }
    QuilVolume* volume() { return VolumetricInterface::volumeOf(fogPlugin); }
    QuilContext& rc() { return *host.getRenderer().getShadeContext(0); }
    // A primary ray's segment from p0 to p1 (a surface was hit, so the background rule is out).
    QuilContext& segment(const Vector& p0, const Vector& p1, int flags = QuilContext::RAY_CAMERA) {
        QuilContext& sc = rc();
        sc.rayFlags = flags;
        sc.rayHit = 1;
        sc.rayOrigin = TracePoint(p0);
        sc.rayDir = normalize(p1 - p0);
        sc.segmentStart = TracePoint(p0);
        sc.shadePoint = TracePoint(p1);
        sc.mtlResult = QuilContext::MaterialResult();
        return sc;
    }
    // Shades the segment; returns the result record.
    QuilContext::MaterialResult shade(const Vector& p0, const Vector& p1, int flags = QuilContext::RAY_CAMERA) {
        QuilContext& sc = segment(p0, p1, flags);
        written = volume()->sampleSegment(sc);
        return sc.mtlResult;
    }

    SceneHost host;
    DefaultGlobalLightManager lights;
    Plugin* fogPlugin = nullptr;
    std::vector<ParamItem> gizmos;
    bool begun = false;
    int written = 0;
};

inline fog::EnvFogGizmoInterface* gizmoOf(Plugin* plugin) { return fog::EnvFogGizmoInterface::of(plugin); }

}  // namespace fogtest
