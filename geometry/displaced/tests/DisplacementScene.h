// The scene the displacement tests share: the mesh plug-in and the displacement fixture
// textures loaded into the stand-in core's host, a mesh built from given corners (map channel
// 1 equal to the positions unless given), and an instance of the displaced-mesh base compiled
// for chosen motion samples.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "geometry/displaced/BaseDisplacedMeshInstance.h"
#include "qutils/QuilContext.h"
#include "qutils/SceneHost.h"

namespace disptest {

using namespace QUtils;

class TestInstance : public BaseDisplacedMeshInstance {
public:
    explicit TestInstance(PluginBase* mesh)
        : BaseDisplacedMeshInstance(mesh, nullptr, nullptr, nullptr, 0, nullptr, nullptr, TraceTransform(1), 0,
                                    nullptr, 1) {}
    PluginBase* getShadeData(QuilContext&) override { return nullptr; }
    PluginBase* getShadeInstance(QuilContext&) override { return nullptr; }
};

inline TraceTransform translation(double x, double y, double z) {
    return TraceTransform(Matrix(1.0f), TracePoint(x, y, z));
}

class DisplacementScene {
public:
    DisplacementScene() {
        EXPECT_NE(host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomStaticMesh.so"), nullptr);
        EXPECT_NE(host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_DisplacementFixtures.so"), nullptr);
        renderer().frame.blurStart = 0.0;
        renderer().frame.blurEnd = 1.0;
    }
    ~DisplacementScene() {
        for (auto& inst : instances) inst->clearGeometry(&renderer());
        instances.clear();
        if (rendering) {
            host.frameEnd();
            host.renderEnd();
        }
    }

    // A mesh of the given corners and faces; its map channel 1 is uvw (the corners when empty).
    Plugin* mesh(const std::vector<Vector>& corners, const std::vector<int>& faces, std::vector<Vector> uvw = {}) {
        Plugin* p = host.createPlugin("GeomStaticMesh");
        if (uvw.empty()) uvw = corners;
        host.setParam(p, "vertices", ParamItem::vectorList(corners));
        host.setParam(p, "faces", ParamItem::intList(faces));
        host.setParam(p, "map_channels", ParamItem::list({ParamItem::list(
                                             {ParamItem::fromInt(1), ParamItem::vectorList(uvw), ParamItem::intList(faces)})}));
        return p;
    }
    // The unit square in the xy plane: faces (0, 1, 2) and (0, 2, 3).
    Plugin* square() { return mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3}); }

    Plugin* texture(const char* type) { return host.createPlugin(type); }
    TextureInterface* colorOf(Plugin* p) {
        return static_cast<TextureInterface*>(PluginBase::getInterface(p, TextureInterfaceIDs::Texture));
    }
    TextureFloatInterface* floatOf(Plugin* p) {
        return static_cast<TextureFloatInterface*>(PluginBase::getInterface(p, TextureInterfaceIDs::TextureFloat));
    }

    // Caches every plug-in's parameters (render and frame begin at time 0).
    void begin() {
        if (!rendering) host.renderBegin();
        rendering = true;
        host.frameBegin(0.0);
    }

    // An instance of the base over the mesh, compiled for the given sample transforms (times
    // spread evenly over [0, 1]).
    TestInstance* instance(Plugin* meshPlugin, const std::vector<TraceTransform>& transforms = {TraceTransform(1)}) {
        instances.push_back(std::make_unique<TestInstance>(meshPlugin));
        TestInstance* inst = instances.back().get();
        std::vector<double> times;
        for (size_t i = 0; i < transforms.size(); ++i)
            times.push_back(transforms.size() > 1 ? double(i) / double(transforms.size() - 1) : 0.0);
        inst->compileGeometry(&renderer(), transforms.data(), times.data(), int(transforms.size()));
        return inst;
    }

    StandInRenderer& renderer() { return host.getRenderer(); }

    SceneHost host;

private:
    bool rendering = false;
    std::vector<std::unique_ptr<TestInstance>> instances;
};

}  // namespace disptest
