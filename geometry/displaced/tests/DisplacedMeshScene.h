// The scene of the GeomDisplacedMesh tests: the plug-in loaded from the built library beside the
// mesh plug-in and the fixture textures, instances made through its geometry-source interface
// and compiled for chosen motion samples, and the messages it logged.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DisplacementScene.h"
#include "geometry/displaced/plugin/DisplacedMeshInstance.h"

namespace disptest {

using namespace QUtils;

class DisplacedMeshScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(scene.host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomStaticDisplacedMesh.so"), nullptr);
        displaced = scene.host.createPlugin("GeomDisplacedMesh", "disp");
        ASSERT_NE(displaced, nullptr);
        // Away from the meshes: edge rates in pixels stay small.
        scene.renderer().frame.cameraPos = TracePoint(0.5, 0.5, 10.0);
    }
    void TearDown() override {
        for (QuilStaticGeometry* inst : instances) {
            inst->clearGeometry(&scene.renderer());
            source()->deleteInstance(inst);
        }
    }
    StaticGeomSourceInterface* source() {
        return static_cast<StaticGeomSourceInterface*>(displaced->getInterface(InterfaceIDs::StaticGeomSource));
    }
    DisplacedMeshInstance* compile(int samples = 1) {
        return compile(std::vector<TraceTransform>(size_t(samples), TraceTransform(1)));
    }
    // One motion sample per transform, at times spread evenly over [0, 1].
    DisplacedMeshInstance* compile(const std::vector<TraceTransform>& tms) {
        const int samples = int(tms.size());
        scene.begin();
        QuilStaticGeometry* inst =
            source()->newInstance(nullptr, nullptr, 0, nullptr, nullptr, TraceTransform(1), 0, nullptr, 1);
        instances.push_back(inst);
        std::vector<double> times;
        for (int i = 0; i < samples; ++i) times.push_back(samples > 1 ? double(i) / (samples - 1) : 0.0);
        inst->compileGeometry(&scene.renderer(), tms.data(), times.data(), samples);
        return static_cast<DisplacedMeshInstance*>(inst);
    }
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        // The mesh's own set-up reports are not this plug-in's.
        for (const auto& m : scene.renderer().log.getMessages())
            if (m.text.rfind("Face normals count", 0) != 0) out.push_back(m.text);
        return out;
    }

    disptest::DisplacementScene scene;
    Plugin* displaced = nullptr;
    std::vector<QuilStaticGeometry*> instances;
};

}  // namespace disptest
