// The particle tests' scene: the particle, mesh and box libraries loaded, one particle system
// named "ps" with a render type, a camera, and the mesh fixtures the mesh-instancing tests use.
#pragma once

#include <vector>

#include "geometry/simple/particles/plugin/GeomParticleSystem.h"
#include "geometry/simple/particles/plugin/ParticleDynamicInstance.h"
#include "geometry/simple/particles/plugin/ParticleInstance.h"
#include "geometry/simple/tests/GeometryScene.h"

namespace simpletest {

struct ParticleScene : GeometryScene {
    explicit ParticleScene(int renderType) : GeometryScene({"GeomStaticMesh", "GeomBox", "GeomParticleInstance"}) {
        ps = create("GeomParticleSystem", "ps");
        set("render_type", ParamItem::fromInt(renderType));
        renderer().frame.cameraPos = TracePoint(0, 0, 100);
    }

    GeomParticleSystem* plugin() { return static_cast<GeomParticleSystem*>(ps); }
    // The collector as the expansion context (expand takes it untyped, so convert first).
    DynamicRaycaster* raycaster() { return &collector(); }
    void set(const char* name, const ParamItem& value) { host.setParam(ps, name, value); }
    // Values at times 0 and 1.
    void keys(const char* name, const ParamItem& start, const ParamItem& end) {
        host.setParamKeys(ps, name, {{0.0, start}, {1.0, end}});
    }
    ParticleDynamicInstance* dynamicNode(const std::vector<TraceTransform>& transforms = {TraceTransform(1)}) {
        return static_cast<ParticleDynamicInstance*>(node(ps, transforms));
    }
    ParticleInstance* meshNode(const std::vector<TraceTransform>& transforms = {TraceTransform(1)}) {
        return static_cast<ParticleInstance*>(node(ps, transforms));
    }
    // A GeomStaticMesh of the corners and faces, set as the instanced mesh.
    Plugin* useMesh(const std::vector<Vector>& corners, const std::vector<int>& faces) {
        Plugin* m = create("GeomStaticMesh");
        host.setParam(m, "vertices", ParamItem::vectorList(corners));
        host.setParam(m, "faces", ParamItem::intList(faces));
        set("mesh", ParamItem::fromPlugin(m));
        return m;
    }

    Plugin* ps;
};

inline ParamItem colorList(const std::vector<Color>& colors) {
    std::vector<ParamItem> items;
    for (const Color& c : colors) items.push_back(ParamItem::fromColor(c));
    return ParamItem::list(items);
}

}  // namespace simpletest
