// A scene for the SH exporter as the core runs it: GeomStaticMesh and the test "Node" loaded into
// the stand-in host, meshes and nodes made by name, and the exporter installed in the sequence
// data as the renderer replacement, so that the host's frame begin bakes. The meshes of the
// scenes below and the analytic transfer of an unoccluded point are shared by the tests and the
// benchmark.
#pragma once

#include <cmath>
#include <cstdlib>
#include <vector>

#include "geometry/mesh/MeshInfo.h"
#include "gi/sh/ShBandRows.h"
#include "gi/sh/ShBasis.h"
#include "gi/sh/ShExporter.h"
#include "gi/sh/tests/ShTestFiles.h"
#include "qutils/LightManager.h"
#include "qutils/SceneHost.h"

namespace shtest {

using namespace QUtils;

struct MeshArrays {
    std::vector<Vector> vertices;
    std::vector<int> faces;
    std::vector<Vector> normals;
    std::vector<int> faceNormals;
};

// A quad in the plane z = height, centre (cx, cy), half size h, normal +z (one normal slot).
inline MeshArrays quad(float h = 1.0f, float height = 0.0f, float cx = 0.0f, float cy = 0.0f) {
    MeshArrays m;
    m.vertices = {{cx - h, cy - h, height}, {cx + h, cy - h, height}, {cx + h, cy + h, height}, {cx - h, cy + h, height}};
    m.faces = {0, 1, 2, 0, 2, 3};
    m.normals = {{0.0f, 0.0f, 1.0f}};
    m.faceNormals = {0, 0, 0, 0, 0, 0};
    return m;
}

// The unit cube [0, 1]^3 with hard edges: vertex x + 2y + 4z, four normal slots per side (slot
// 4 * side + corner, each the side's normal). Every side is split along the diagonal between its
// two corners of even x + y + z, so each vertex meets each of its three sides equally often and
// its summed normal points along the cube's diagonal.
inline MeshArrays hardCube() {
    MeshArrays m;
    for (int v = 0; v < 8; ++v) m.vertices.push_back(Vector(float(v & 1), float((v >> 1) & 1), float((v >> 2) & 1)));
    const int sides[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    const Vector normals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    for (int s = 0; s < 6; ++s) {
        for (int j = 0; j < 4; ++j) m.normals.push_back(normals[s]);
        const int* q = sides[s];
        const bool evenFirst = ((q[0] & 1) + ((q[0] >> 1) & 1) + ((q[0] >> 2) & 1)) % 2 == 0;
        const int start = evenFirst ? 0 : 1;
        const int tri[2][3] = {{start, start + 1, start + 2}, {start, start + 2, start + 3}};
        for (const auto& t : tri)
            for (int k : t) {
                m.faces.push_back(q[k % 4]);
                m.faceNormals.push_back(4 * s + k % 4);
            }
    }
    return m;
}

// Transfer of a point with unit normal n that sees the whole sphere: the projection of
// max(0, n . d) / pi, which is A_l * Y_lm(n) with A_0 = 1, A_1 = 2/3, A_2 = 1/4.
inline std::vector<float> openTransfer(const Vector& n, int order) {
    static const float bandFactor[3] = {1.0f, 2.0f / 3.0f, 0.25f};
    ShRecurrenceTables tables;
    tables.build(order);
    ShBandRows y(order);
    evalShBasis(n.x, n.y, n.z, tables, order, y.bands());
    std::vector<float> out;
    for (int l = 0; l <= order; ++l)
        for (int m = -l; m <= l; ++m) out.push_back(bandFactor[l] * y.at(l, m));
    return out;
}

// An n x n grid of quads over [-1, 1]^2 at z = 0, normal +z (one normal slot).
inline MeshArrays grid(int n) {
    MeshArrays m;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) m.vertices.push_back(Vector(2.0f * i / n - 1.0f, 2.0f * j / n - 1.0f, 0.0f));
    m.normals = {{0.0f, 0.0f, 1.0f}};
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
            for (int v : {a, b, c, a, c, d}) m.faces.push_back(v);
        }
    m.faceNormals.assign(m.faces.size(), 0);
    return m;
}

// A GeomStaticMesh of the arrays.
inline Plugin* makeMesh(SceneHost& host, const char* name, const MeshArrays& m) {
    Plugin* p = host.createPlugin("GeomStaticMesh", name);
    host.setParam(p, "vertices", ParamItem::vectorList(m.vertices));
    host.setParam(p, "faces", ParamItem::intList(m.faces));
    host.setParam(p, "normals", ParamItem::vectorList(m.normals));
    host.setParam(p, "faceNormals", ParamItem::intList(m.faceNormals));
    return p;
}

inline TraceTransform rotationX90(const TracePoint& offset = TracePoint()) {
    return TraceTransform(Matrix(Vector(1, 0, 0), Vector(0, 0, 1), Vector(0, -1, 0)), offset);
}

class ShBakeScene {
public:
    ShBakeScene() {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomStaticMesh.so");
        host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TestNode.so");
        StandInRenderer& r = host.getRenderer();
        r.frame.blurStart = 0.0;
        r.frame.blurEnd = 1.0;
        r.sequence.rendererKind = RendererKinds::ShExporter;
        r.sequence.globalLightManager = &exporter;
        exporter.settings.order = 2;
        exporter.settings.subdivs = 20;
        exporter.settings.rayBias = 0.001f;
        exporter.settings.mode = 1;
        exporter.settings.fileFormat = 2;
        exporter.settings.fileName = scratch.path("scene").c_str();
    }
    ~ShBakeScene() {
        finish();
        if (nodeSource && nodeMesh) nodeSource->releaseMeshInfo(nodeMesh);
    }

    Plugin* mesh(const char* name, const MeshArrays& m) { return makeMesh(host, name, m); }
    // Nodes go after the meshes they use: plug-ins begin frames in creation order.
    Plugin* node(const char* name, Plugin* geometry, const TraceTransform& tm = TraceTransform(1),
                 const char* attributes = "", const Color& diffuse = Color(0.5f, 0.5f, 0.5f), bool bsdf = true) {
        Plugin* p = host.createPlugin("Node", name);
        host.setParam(p, "geometry", ParamItem::fromPlugin(geometry));
        host.setParam(p, "transform", ParamItem::fromTransform(tm.toTransform()));
        host.setParam(p, "user_attributes", ParamItem::fromString(attributes));
        host.setParam(p, "diffuse", ParamItem::fromColor(diffuse));
        host.setParam(p, "bsdf", ParamItem::fromBool(bsdf));
        return p;
    }
    Plugin* meshNode(const char* name, const MeshArrays& m, const TraceTransform& tm = TraceTransform(1),
                     const Color& diffuse = Color(0.5f, 0.5f, 0.5f)) {
        return node(name, mesh(name, m), tm, "", diffuse);
    }

    // The settings' node of modes 0 and 2, as the settings plug-in hands it over.
    void selectNode(const char* name, Plugin* geometry, const TraceTransform& tm) {
        auto* source = static_cast<MeshInfoInterface*>(geometry->getInterface(InterfaceIDs::MeshInfo));
        nodeMesh = source->getMeshInfo(0.0);
        nodeSource = source;
        exporter.settings.nodeName = name;
        exporter.settings.nodeMesh = nodeMesh;
        exporter.settings.nodeTransform = tm.toTransform();
    }

    void setThreads(int count) { host.getRenderer().setThreadCount(count); }

    // One frame: the exporter bakes at frame begin (directions from rand seeded with seed).
    void bake(unsigned seed = 7) {
        finish();
        std::srand(seed);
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

    // Coefficient k of sample point p of bake object i.
    float occlusion(int i, int p, int k) const {
        return exporter.getObject(i).occlusion[p * exporter.getNumCoeffs() + k];
    }

    ScratchFolder scratch;  // where the output goes unless a test names another file
    SceneHost host;
    ShExporter exporter;  // after the host: it releases the meshes of its objects first
    MeshInfoInterface* nodeSource = nullptr;
    MeshInfo* nodeMesh = nullptr;

private:
    bool running = false;
};

}  // namespace shtest
