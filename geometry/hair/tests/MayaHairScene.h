// The explicit-hair tests' scene: GeomMayaHair made either by the built quil_GeomHair library
// (driven through its interfaces only) or by this test's own copy of the plug-in classes (for
// the tests that look into keyframes, instances and primitives), its lists set per test, and
// instances compiled for chosen motion samples with the stand-in renderer's collector as ray
// server.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "geometry/hair/plugin/GeomMayaHair.h"
#include "qutils/SceneHost.h"
#include "qutils/StaticGeometry.h"

namespace hairtest {

using namespace QUtils;

inline TraceTransform translation(double x, double y, double z) {
    return TraceTransform(Matrix(1.0f), TracePoint(x, y, z));
}

class MayaHairScene {
public:
    // fromLibrary: load quil_GeomHair.so; else register this test's own descriptor.
    explicit MayaHairScene(bool fromLibrary) {
        if (fromLibrary)
            EXPECT_NE(host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomHair.so"), nullptr);
        else
            ownDesc().registerPlugin(&host);
        hair = host.createPlugin("GeomMayaHair", "hair");
        EXPECT_NE(hair, nullptr);
    }
    ~MayaHairScene() {
        for (QuilStaticGeometry* inst : instances) {
            inst->clearGeometry(&renderer());
            source()->deleteInstance(inst);
        }
        if (begun) host.frameEnd();
    }

    static GeomMayaHairPluginDesc& ownDesc() {
        static GeomMayaHairPluginDesc desc;
        return desc;
    }

    void set(const char* name, const ParamItem& value) { host.setParam(hair, name, value); }
    void begin(double time = 0.0) {
        if (begun) host.frameEnd();
        host.frameBegin(time);
        begun = true;
    }
    StaticGeomSourceInterface* source() {
        return static_cast<StaticGeomSourceInterface*>(hair->getInterface(InterfaceIDs::StaticGeomSource));
    }
    // A compiled instance for the sample transforms (times spread evenly over [0, 1]).
    QuilStaticGeometry* compile(const std::vector<TraceTransform>& transforms = {TraceTransform(1)}) {
        QuilStaticGeometry* inst =
            source()->newInstance(nullptr, nullptr, 0, nullptr, nullptr, TraceTransform(1), 0, nullptr, 1);
        instances.push_back(inst);
        std::vector<double> times;
        for (size_t i = 0; i < transforms.size(); ++i)
            times.push_back(transforms.size() > 1 ? double(i) / double(transforms.size() - 1) : 0.0);
        inst->compileGeometry(&renderer(), transforms.data(), times.data(), int(transforms.size()));
        return inst;
    }
    // The plug-in object of the test's own classes.
    GeomMayaHairPlugin* plugin() { return static_cast<GeomMayaHairPlugin*>(hair); }

    StandInRenderer& renderer() { return host.getRenderer(); }
    SceneCollector& rayServer() { return renderer().collector; }

    SceneHost host;
    Plugin* hair = nullptr;

private:
    bool begun = false;
    std::vector<QuilStaticGeometry*> instances;
};

}  // namespace hairtest
