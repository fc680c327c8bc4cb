// The scene of the GeomDisplacedMesh tests: the plug-in loaded from the built library beside the
// mesh plug-in and the fixture textures, its instances, and the messages it logged.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/displaced/plugin/DisplacedMeshInstance.h"
#include "geometry/displaced/tests/GeomSourceScene.h"

namespace disptest {

using namespace QUtils;

class DisplacedMeshScene : public GeomSourceScene<DisplacedMeshInstance> {
protected:
    void SetUp() override {
        // Away from the meshes: edge rates in pixels stay small.
        createSource(QUIL_PLUGIN_DIR "/quil_GeomStaticDisplacedMesh.so", "GeomDisplacedMesh", "disp",
                     TracePoint(0.5, 0.5, 10.0));
    }
    // The unit square displaced by a constant 0.5 x 0.8 + 0.1 = 0.5 along +z, split into pieces
    // of world edge length 0.1.
    void useConstantPlane() {
        Plugin* value = scene.texture("TexDispConstFloat");
        scene.host.setParam(value, "value", ParamItem::fromFloat(0.5f));
        scene.host.setParam(plugin, "mesh", ParamItem::fromPlugin(scene.square()));
        scene.host.setParam(plugin, "displacement_tex_float", ParamItem::fromPlugin(value));
        scene.host.setParam(plugin, "use_globals", ParamItem::fromBool(false));
        scene.host.setParam(plugin, "view_dep", ParamItem::fromInt(0));
        scene.host.setParam(plugin, "edge_length", ParamItem::fromFloat(0.1f));
        scene.host.setParam(plugin, "displacement_amount", ParamItem::fromFloat(0.8f));
        scene.host.setParam(plugin, "displacement_shift", ParamItem::fromFloat(0.1f));
    }
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        // The mesh's own set-up reports are not this plug-in's.
        for (const auto& m : scene.renderer().log.getMessages())
            if (m.text.rfind("Face normals count", 0) != 0) out.push_back(m.text);
        return out;
    }
};

}  // namespace disptest
