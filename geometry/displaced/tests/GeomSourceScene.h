// A geometry-source plug-in of a built library placed in the displacement scene: instances made
// through its geometry-source interface, compiled for chosen motion samples, and cleared and
// deleted when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "geometry/displaced/tests/DisplacementScene.h"

namespace disptest {

// Global displacement settings the renderer publishes while this lives: amount 2, edge length 9
// (not view-dependent) and at most 7 subdivisions.
struct PublishedGlobals {
    explicit PublishedGlobals(StandInRenderer& renderer) : renderer(renderer) {
        settings.amount = 2.0f;
        settings.edgeLength = 9.0f;
        settings.viewDependent = 0;
        settings.maxSubdivs = 7;
        renderer.sequence.addInterface(&settings, 0);
    }
    ~PublishedGlobals() { renderer.sequence.removeInterface(&settings); }
    PublishedGlobals(const PublishedGlobals&) = delete;
    PublishedGlobals& operator=(const PublishedGlobals&) = delete;

    StandInRenderer& renderer;
    DefaultDisplacementSettings settings;
};

template <class Instance>
class GeomSourceScene : public ::testing::Test {
protected:
    // Loads the library, makes the plug-in and places the camera; for SetUp.
    void createSource(const char* library, const char* className, const char* name, const TracePoint& camera) {
        ASSERT_NE(scene.host.loadLibrary(library), nullptr);
        plugin = scene.host.createPlugin(className, name);
        ASSERT_NE(plugin, nullptr);
        scene.renderer().frame.cameraPos = camera;
    }
    void TearDown() override {
        for (QuilStaticGeometry* inst : instances) {
            inst->clearGeometry(&scene.renderer());
            source()->deleteInstance(inst);
        }
    }
    StaticGeomSourceInterface* source() {
        return static_cast<StaticGeomSourceInterface*>(plugin->getInterface(InterfaceIDs::StaticGeomSource));
    }
    // That many motion samples, all at the identity.
    Instance* compile(int samples = 1) {
        return compile(std::vector<TraceTransform>(size_t(samples), TraceTransform(1)));
    }
    // One motion sample per transform, at times spread evenly over [0, 1].
    Instance* compile(const std::vector<TraceTransform>& transforms) {
        const int samples = int(transforms.size());
        scene.begin();
        QuilStaticGeometry* inst =
            source()->newInstance(nullptr, nullptr, 0, nullptr, nullptr, TraceTransform(1), 0, nullptr, 1);
        instances.push_back(inst);
        std::vector<double> times;
        for (int i = 0; i < samples; ++i) times.push_back(samples > 1 ? double(i) / (samples - 1) : 0.0);
        inst->compileGeometry(&scene.renderer(), transforms.data(), times.data(), samples);
        return static_cast<Instance*>(inst);
    }

    DisplacementScene scene;
    Plugin* plugin = nullptr;
    std::vector<QuilStaticGeometry*> instances;
};

}  // namespace disptest
