// A scene for the SH renderer as the core runs it: the settings library's
// "SphericalHarmonicsRenderer" installs the renderer at render begin, meshes and "Node"s are made
// by name, directional lights are quil_MayaLightDirect's, and .qush files are written into a
// scratch folder. Shared by the renderer's tests and its benchmark.
#pragma once

#include <string>
#include <vector>

#include "gi/sh/ShRenderer.h"
#include "gi/sh/ShSceneFile.h"
#include "gi/sh/tests/ShBakeScene.h"
#include "gi/sh/tests/ShTestFiles.h"

namespace shtest {

using namespace QUtils;

// One object of a whole-scene file: its node ID and its coefficients (samples x numCoeffs x
// channels).
struct FileObject {
    int nodeId;
    int sampleCount;
    std::vector<float> coeffs;
};

// Writes a whole-scene file (mode 1 with one channel, mode 3 with three); true on success.
inline bool writeSceneFile(const std::string& path, int bands, int channels, const std::vector<FileObject>& objects,
                           int perNormal = 0) {
    std::vector<ShExportObject> table;
    for (const FileObject& o : objects) {
        ShExportObject e;
        e.nodeId = o.nodeId;
        e.sampleCount = o.sampleCount;
        (channels == 1 ? e.occlusion : e.colour) = o.coeffs.data();
        table.push_back(e);
    }
    ShSceneFile file(1.0f, channels == 1 ? 1 : 3, perNormal, bands, 4, 0, channels, bands * bands, table.data(),
                     int(table.size()));
    return file.write(path.c_str()) == 0;
}

class ShRenderScene {
public:
    ShRenderScene() {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomStaticMesh.so");
        host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TestNode.so");
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_MayaLightDirect.so");
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_SphericalHarmonics.so");
        settings = host.createPlugin("SphericalHarmonicsRenderer");
        setFile(path("scene.qush"));
        setInt("sample_environment", 0);
    }
    ~ShRenderScene() { finish(); }

    std::string path(const char* name) const { return folder.path(name); }
    void setFile(const std::string& file) { host.setParam(settings, "file_name", ParamItem::fromString(file.c_str())); }
    void setInt(const char* name, int value) { host.setParam(settings, name, ParamItem::fromInt(value)); }
    void setFloat(const char* name, float value) { host.setParam(settings, name, ParamItem::fromFloat(value)); }

    Plugin* meshNode(const char* name, const MeshArrays& m, const char* attributes) {
        Plugin* mesh = makeMesh(host, (std::string(name) + "Mesh").c_str(), m);
        Plugin* node = host.createPlugin("Node", name);
        host.setParam(node, "geometry", ParamItem::fromPlugin(mesh));
        host.setParam(node, "user_attributes", ParamItem::fromString(attributes));
        return node;
    }
    // A directional light along the third column of axes.
    Plugin* light(const Color& colour, const Matrix& axes = Matrix(1.0f)) {
        Plugin* p = host.createPlugin("MayaLightDirect");
        host.setParam(p, "color", ParamItem::fromColor(colour));
        host.setParam(p, "transform", ParamItem::fromTransform(Transform(axes, Vector(0, 0, 0))));
        return p;
    }

    // A render starts from an empty scene, as the core's does: the nodes place their geometry
    // anew at frame begin.
    void begin() {
        finish();
        host.getRenderer().collector.reset();
        host.renderBegin();
        host.frameBegin(0.0);
        running = true;
    }
    void finish() {
        if (!running) return;
        host.frameEnd();
        host.renderEnd();
        running = false;
    }

    ShRenderer& renderer() { return *static_cast<ShRenderer*>(host.getRenderer().sequence.globalLightManager); }
    // The object key the hits on a node report.
    int keyOf(Plugin* node) {
        auto* gen = static_cast<GeomGenInterface*>(node->getInterface(InterfaceIDs::GeomGen));
        QuilContext rc;
        return gen->getObjectKey(rc);
    }
    // Traces the ray from (x, y, 5) straight down on render thread 0's context and leaves the hit
    // in it; false when nothing is hit.
    bool hitFromAbove(float x, float y) {
        QuilContext& rc = *host.getRenderer().getShadeContext(0);
        hit.clearLeading();
        rc.setRay(TracePoint(x, y, 5.0), Vector(0, 0, -1), 0, 0.0, 0.0, 1e18);
        if (!host.getRenderer().intersect(rc, hit)) return false;
        rc.setRayResult(hit, 1);
        return true;
    }
    Color shade() { return renderer().getDiffuseLighting(*host.getRenderer().getShadeContext(0)); }
    std::vector<std::string> messages(int level) {
        std::vector<std::string> out;
        for (const auto& m : host.getLog().getMessages())
            if (m.level == level) out.push_back(m.text);
        return out;
    }

    ScratchFolder folder;
    SceneHost host;
    Plugin* settings = nullptr;
    IntersectionData hit;

private:
    bool running = false;
};

}  // namespace shtest
