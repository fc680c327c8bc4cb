// Shared pieces of the mesh-light tests: the mesh light made in-process through the stand-in
// host (so that tests reach its frame state), the static mesh plug-in loaded from its library,
// a registrar that records what reaches it, a texture that answers from the hit it is given,
// and shading points.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/light/LightInterfaces.h"
#include "lights/area/mesh/MeshLight.h"
#include "qutils/LightSampler.h"
#include "qutils/QuilContext.h"
#include "qutils/SceneHost.h"
#include "qutils/StaticGeometry.h"
#include "qutils/TextureInterfaces.h"

namespace meshlighttest {

using namespace QUtils;

constexpr double PI = 3.14159265358979323846;

class RecordingRegistrar : public InstanceRegistrar {
public:
    uintptr_t registerInstance(QuilStaticGeometry*) override { return ++registered; }
    int unregisterInstance(QuilStaticGeometry*, uintptr_t) override {
        ++unregistered;
        return 1;
    }
    void registerMeshLight(MeshLightInfo* light) override { lights.push_back(light); }
    uintptr_t registered = 0;
    int unregistered = 0;
    std::vector<MeshLightInfo*> lights;
};

// A colour texture whose colour is the hit's corner weights (or a constant when set), with an
// alpha; it counts its calls and, while recording (one thread only), notes the last context's
// hit point, face and shade data.
class ProbeTexture : public PluginBase, public TextureInterface {
public:
    PluginInterface* getInterface(InterfaceID id) override {
        return id == TextureInterfaceIDs::Texture ? static_cast<TextureInterface*>(this) : PluginBase::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }
    AColor getTexColor(QuilContext& rc) override {
        __atomic_add_fetch(&calls, 1, __ATOMIC_RELAXED);
        if (recording) {
            lastPoint = rc.shadePoint;
            lastFace = rc.faceIndex;
            lastShadeData = rc.shadeData;
        }
        if (constant)
            return AColor(value, alpha);
        return AColor(Color(rc.bary.x, rc.bary.y, rc.bary.z), alpha);
    }
    void getTexColorBounds(AColor& min, AColor& max) override {}
    bool constant = false;
    Color value;
    float alpha = 1.0f;
    int calls = 0;
    bool recording = false;
    TracePoint lastPoint;
    int lastFace = -1;
    PluginBase* lastShadeData = nullptr;
};

class InProcessMeshLightDesc : public UserPluginDesc<MeshLight> {
public:
    InProcessMeshLightDesc() : UserPluginDesc<MeshLight>(2026121481, "InProcessLightMesh", &params, {}) {}
    MeshLightParams params;
};

inline TraceTransform at(double x, double y, double z) { return TraceTransform(Matrix(1.0f), TracePoint(x, y, z)); }

// The unit square in the light's xy plane as two triangles of area 0.5 each, both facing -z:
// (0, 0, 0), (0, 1, 0), (1, 1, 0) and (0, 0, 0), (1, 1, 0), (1, 0, 0).
inline std::vector<Vector> squareVertices() { return {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}; }
inline std::vector<int> squareFaces() { return {0, 1, 2, 0, 2, 3}; }

struct MeshLightScene {
    MeshLightScene() {
        EXPECT_NE(host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomStaticMesh.so"), nullptr);
        desc.registerPlugin(&host);
        light = static_cast<MeshLight*>(host.createPlugin("InProcessLightMesh", "meshLight1"));
        renderer().frame.blurStart = 0.0;
        renderer().frame.blurEnd = 1.0;
        sequence().instanceRegistrar = &registrar;
        set("cutoffThreshold", ParamItem::fromFloat(0.0f));
    }
    ~MeshLightScene() {
        if (begun) end();
    }

    Plugin* addMesh(const std::vector<Vector>& vertices, const std::vector<int>& faces) {
        mesh = host.createPlugin("GeomStaticMesh");
        host.setParam(mesh, "vertices", ParamItem::vectorList(vertices));
        host.setParam(mesh, "faces", ParamItem::intList(faces));
        set("geometry", ParamItem::fromPlugin(mesh));
        return mesh;
    }
    // The light 2 above the origin, looking down (the square's faces face -z).
    void square() {
        addMesh(squareVertices(), squareFaces());
        set("transform", ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(0, 0, 2))));
    }
    void motion(int samples) {
        sequence().motionBlurOn = 1;
        set("nsamples", ParamItem::fromInt(samples));
    }

    void set(const char* name, const ParamItem& value) { host.setParam(light, name, value); }
    QuilSequenceData& sequence() { return host.getRenderer().sequence; }
    StandInRenderer& renderer() { return host.getRenderer(); }
    GeomGenInterface* geomGen() { return static_cast<GeomGenInterface*>(light->getInterface(InterfaceIDs::GeomGen)); }
    LightInterface* lightPart() {
        return static_cast<LightInterface*>(light->getInterface(LightInterfaceIDs::Light));
    }

    void begin(double time = 0.0) {
        host.renderBegin();
        frame(time);
    }
    void frame(double time = 0.0) {
        host.frameBegin(time);
        geomGen()->compileGeometry(&renderer());
        begun = true;
    }
    void endFrame() {
        geomGen()->clearGeometry(&renderer());
        host.frameEnd();
    }
    void end() {
        endFrame();
        host.renderEnd();
        begun = false;
    }

    // A shading point with its geometric and shading normals.
    static QuilContext point(const Vector& p, const Vector& n, double time = 0.0) {
        QuilContext sc;
        sc.hitKind = 1;
        sc.shadePoint = TracePoint(p);
        sc.geomNormal = sc.bumpedNormal = n;
        sc.motionTime = time;
        return sc;
    }

    // The message log's texts (the tree builds' progress and statistics left out).
    std::vector<std::string> messages() {
        std::vector<std::string> texts;
        for (const auto& m : host.getLog().getMessages())
            if (m.level == ProgressCallback::None) texts.push_back(m.text);
        return texts;
    }

    InProcessMeshLightDesc desc;
    SceneHost host;
    RecordingRegistrar registrar;
    MeshLight* light = nullptr;
    Plugin* mesh = nullptr;
    bool begun = false;
};

}  // namespace meshlighttest
