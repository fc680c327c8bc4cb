// What the box, plane and particle tests share: the stand-in core's host with the geometry
// libraries loaded, scene nodes made through a source's "EXT_STATIC_GEOM_SOURCE" and compiled
// for chosen motion samples, rays traced through the scene collector, and the library checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qutils/QuilContext.h"
#include "qutils/SceneHost.h"
#include "qutils/StaticGeometry.h"

namespace simpletest {

using namespace QUtils;

inline void expectVector(const Vector& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

struct GeometryLibraryFacts {
    const char* file;  // "GeomBox" for quil_GeomBox.so
    const char* libraryName;
    const char* description;
    const char* pluginName;
    uint64_t pluginID;
};

// Loads the library on its own and checks its names, its one descriptor (a geometry source and
// plug-in, nothing else) and that it exports getLibDesc only.
void expectGeometryLibrary(const GeometryLibraryFacts& facts);

inline TraceTransform translation(double x, double y, double z) {
    return TraceTransform(Matrix(1.0f), TracePoint(x, y, z));
}

inline TraceTransform scaling(float x, float y, float z) {
    return TraceTransform(Matrix(Vector(x, 0, 0), Vector(0, y, 0), Vector(0, 0, z)), TracePoint());
}

inline RayRecord makeRay(const TracePoint& origin, const Vector& dir, double tmin = 0.0, double tmax = 1e18) {
    RayRecord ray;
    ray.origin = origin;
    ray.dir = dir;
    ray.tmin = tmin;
    ray.tmax = tmax;
    return ray;
}

// The primitive a ray hit, as the core sees it.
inline GenericPrimitive* hitPrimitiveOf(const RayRecord& ray) {
    return static_cast<GenericPrimitive*>(const_cast<void*>(ray.hitPrimitive));
}

class GeometryScene {
public:
    explicit GeometryScene(std::initializer_list<const char*> libraries);
    ~GeometryScene();
    GeometryScene(const GeometryScene&) = delete;
    GeometryScene& operator=(const GeometryScene&) = delete;

    Plugin* create(const char* type, const char* name = nullptr) { return host.createPlugin(type, name); }
    // Render begin (once) and frame begin at time 0: every plug-in caches its parameters.
    void begin();
    // A scene node of the source, compiled for the given sample transforms (times spread evenly
    // over [0, 1]); null when the source makes none.
    QuilStaticGeometry* node(Plugin* source, const std::vector<TraceTransform>& transforms = {TraceTransform(1)},
                             int visible = 1);
    // Clears and deletes every node (a frame's end).
    void deleteNodes();
    // The closest hit over the scene; the hit's generator fills record. 1 on a hit.
    int trace(RayRecord& ray, IntersectionData& record) { return collector().intersect(ray, record); }

    StandInRenderer& renderer() { return host.getRenderer(); }
    SceneCollector& collector() { return renderer().collector; }
    // Texts of the log's warnings.
    std::vector<std::string> warnings();

    SceneHost host;

private:
    bool rendering = false;
    std::vector<std::pair<StaticGeomSourceInterface*, QuilStaticGeometry*>> nodes;
};

}  // namespace simpletest
