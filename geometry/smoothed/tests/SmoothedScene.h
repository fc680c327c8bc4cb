// The scene the smoothed-mesh tests share: the mesh plug-in, the displacement fixture textures
// and quil_GeomStaticSmoothedMesh loaded into the stand-in core's host, one GeomStaticSmoothedMesh
// object, control meshes to hand it, and instances compiled for chosen motion samples.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/displaced/tests/GeomSourceScene.h"
#include "geometry/smoothed/plugin/SmoothedMeshInstance.h"

namespace smoothtest {

using namespace QUtils;

struct MeshData {
    std::vector<Vector> vertices;
    std::vector<int> faces;
    std::vector<int> visibility;  // one word per ten faces; empty: every edge visible
};

// An n x n grid of unit cells over [0, n]^2 at z = 0, each cell two triangles (a, b, c), (a, c, d)
// counter-clockwise seen from +z; with quads the shared diagonal a-c is hidden.
inline MeshData gridMesh(int n, bool quads) {
    MeshData m;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) m.vertices.push_back(Vector(float(i), float(j), 0.0f));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
            m.faces.insert(m.faces.end(), {a, b, c, a, c, d});
        }
    if (quads) {
        const int faces = 2 * n * n;
        m.visibility.assign(size_t((faces + 9) / 10), 0);
        // Visible: edges a-b, b-c of the first triangle and c-d, d-a of the second.
        for (int f = 0; f < faces; f += 2) {
            m.visibility[size_t(f / 10)] |= 3 << (3 * (f % 10));
            m.visibility[size_t((f + 1) / 10)] |= 6 << (3 * ((f + 1) % 10));
        }
    }
    return m;
}

// The cube [-1, 1]^3, each side two triangles seen counter-clockwise from outside, diagonals
// hidden: six quadrilaterals.
inline MeshData cubeMesh() {
    MeshData m;
    for (int k = 0; k < 8; ++k)
        m.vertices.push_back(Vector(k & 1 ? 1.0f : -1.0f, k & 2 ? 1.0f : -1.0f, k & 4 ? 1.0f : -1.0f));
    const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& s : sides) m.faces.insert(m.faces.end(), {s[0], s[1], s[2], s[0], s[2], s[3]});
    m.visibility.assign(2, 0);
    for (int f = 0; f < 12; f += 2) {
        m.visibility[size_t(f / 10)] |= 3 << (3 * (f % 10));
        m.visibility[size_t((f + 1) / 10)] |= 6 << (3 * ((f + 1) % 10));
    }
    return m;
}

class SmoothedScene : public disptest::GeomSourceScene<SmoothedMeshInstance> {
protected:
    void SetUp() override {
        createSource(QUIL_PLUGIN_DIR "/quil_GeomStaticSmoothedMesh.so", "GeomStaticSmoothedMesh", "smooth",
                     TracePoint(0.5, 0.5, 50.0));
    }
    Plugin* mesh(const MeshData& m) {
        Plugin* p = scene.host.createPlugin("GeomStaticMesh");
        scene.host.setParam(p, "vertices", ParamItem::vectorList(m.vertices));
        scene.host.setParam(p, "faces", ParamItem::intList(m.faces));
        if (!m.visibility.empty()) scene.host.setParam(p, "edge_visibility", ParamItem::intList(m.visibility));
        return p;
    }
    // World subdivision: edges split into pieces of at most edgeLength.
    void useMesh(Plugin* meshPlugin, float edgeLength = 0.3f) {
        scene.host.setParam(plugin, "mesh", ParamItem::fromPlugin(meshPlugin));
        scene.host.setParam(plugin, "use_globals", ParamItem::fromBool(false));
        scene.host.setParam(plugin, "view_dep", ParamItem::fromInt(0));
        scene.host.setParam(plugin, "edge_length", ParamItem::fromFloat(edgeLength));
    }
    SceneCollector& raycaster() { return scene.renderer().collector; }
    // Traces a ray through the raycaster and sets the hit up; false on a miss.
    bool trace(const TracePoint& origin, const Vector& dir, RayRecord& ray, IntersectionData& hit, float time = 0.0f) {
        ray = RayRecord();
        ray.origin = origin;
        ray.dir = dir;
        ray.time = time;
        return raycaster().intersect(ray, hit) == 1;
    }
};

}  // namespace smoothtest
