// The scene that the GeomStaticMesh tests share: the plug-in library loaded into the stand-in
// core's host, a unit square mesh, a material and a registrar that record what reaches them,
// and a helper that shoots a ray down onto the collected triangles.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "qutils/QuilContext.h"
#include "qutils/SceneHost.h"
#include "qutils/ShadeInterfaces.h"
#include "qutils/StaticGeometry.h"

namespace meshtest {

using namespace QUtils;

class RecordingMaterial : public NodeMaterial {
public:
    int shade(QuilContext& rc) override {
        ++shaded;
        return 1;
    }
    int query(int arg) override { return arg * 10; }
    int shaded = 0;
};

// Hands out handles that need all 64 bits.
class WideRegistrar : public InstanceRegistrar {
public:
    uintptr_t registerInstance(QuilStaticGeometry*) override { return handle; }
    int unregisterInstance(QuilStaticGeometry*, uintptr_t h) override {
        unregistered = h;
        return 7;
    }
    uintptr_t handle = uintptr_t(0x123456789ABCull);
    uintptr_t unregistered = 0;
};

inline TraceTransform translation(double x, double y, double z) { return TraceTransform(Matrix(1.0f), TracePoint(x, y, z)); }

// A unit square in the xy plane (two faces) with map channel 1 equal to the vertex positions.
class MeshScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomStaticMesh.so"), nullptr);
        mesh = createSquare("square");
        ASSERT_NE(mesh, nullptr);
        renderer().frame.blurStart = 0.0;
        renderer().frame.blurEnd = 1.0;
    }

    Plugin* createSquare(const char* name) {
        Plugin* p = host.createPlugin("GeomStaticMesh", name);
        if (!p) return nullptr;
        const std::vector<Vector> corners = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        host.setParam(p, "vertices", ParamItem::vectorList(corners));
        host.setParam(p, "faces", ParamItem::intList({0, 1, 2, 0, 2, 3}));
        host.setParam(p, "map_channels",
                      ParamItem::list({ParamItem::list({ParamItem::fromInt(1), ParamItem::vectorList(corners),
                                                        ParamItem::intList({0, 1, 2, 0, 2, 3})})}));
        host.setParam(p, "face_mtlIDs", ParamItem::intList({4, 5}));
        return p;
    }

    StaticGeomSourceInterface* source(Plugin* p) {
        return static_cast<StaticGeomSourceInterface*>(p->getInterface(InterfaceIDs::StaticGeomSource));
    }

    QuilStaticGeometry* place(const TraceTransform& base = TraceTransform(1), const char* attributes = nullptr,
                              InstanceRegistrar* registrar = nullptr, BSDFInterface* bsdf = nullptr) {
        QuilStaticGeometry* inst =
            source(mesh)->newInstance(&material, bsdf, 11, registrar, &lights, base, 22, attributes, 1);
        instances.push_back(inst);
        return inst;
    }

    void TearDown() override {
        for (QuilStaticGeometry* inst : instances) {
            inst->clearGeometry(&renderer());
            source(mesh)->deleteInstance(inst);
        }
    }

    StandInRenderer& renderer() { return host.getRenderer(); }
    SceneCollector& collector() { return renderer().collector; }

    // Shoots a ray straight down onto the plane z = height at (x, y) and fills a context.
    bool shootDown(double x, double y, float time, IntersectionData& hit, QuilContext& rc) {
        RayRecord ray;
        ray.origin = TracePoint(x, y, 5.0);
        ray.dir = Vector(0, 0, -1);
        ray.time = time;
        if (!collector().intersect(ray, hit)) return false;
        rc.setRayResult(hit, 1);
        rc.motionTime = time;
        rc.frameData = &renderer().frame;
        return true;
    }

    SceneHost host;
    Plugin* mesh = nullptr;
    RecordingMaterial material;
    PluginBase lights;
    std::vector<QuilStaticGeometry*> instances;
};

}  // namespace meshtest
