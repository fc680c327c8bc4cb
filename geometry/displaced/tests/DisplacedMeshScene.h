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
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        // The mesh's own set-up reports are not this plug-in's.
        for (const auto& m : scene.renderer().log.getMessages())
            if (m.text.rfind("Face normals count", 0) != 0) out.push_back(m.text);
        return out;
    }
};

}  // namespace disptest
