// A displaced grid mesh loaded from the built plug-in folder, compiled for the stand-in core's
// collector: the scene of the displaced-geometry benchmarks.
#pragma once

#include <vector>

#include "geometry/displaced/plugin/DisplacedMeshInstance.h"
#include "qutils/SceneHost.h"

namespace displacedbench {

using namespace QUtils;

// A GeomDisplacedMesh over an n x n grid of quads on the unit square (2 n^2 faces, map channel 1
// equal to the positions), displaced by the grey ramp 0.5 x + 0.25 with amount 0.1, for the
// given number of render threads; edges are cut to edgeLength (2 / n when 0).
class DisplacedScene {
public:
    DisplacedScene(int n, bool twoD, int samples, int threads = 1, float edgeLength = 0.0f) {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomStaticMesh.so");
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomStaticDisplacedMesh.so");
        host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_DisplacementFixtures.so");
        host.getRenderer().setThreadCount(threads);
        host.getRenderer().frame.cameraPos = TracePoint(0.5, 0.5, 10.0);
        Plugin* mesh = host.createPlugin("GeomStaticMesh");
        std::vector<Vector> vertices;
        std::vector<int> faces;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) vertices.push_back(Vector(float(i) / n, float(j) / n, 0));
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
                faces.insert(faces.end(), {a, b, c, a, c, d});
            }
        host.setParam(mesh, "vertices", ParamItem::vectorList(vertices));
        host.setParam(mesh, "faces", ParamItem::intList(faces));
        host.setParam(mesh, "map_channels", ParamItem::list({ParamItem::list({ParamItem::fromInt(1),
                                                                                ParamItem::vectorList(vertices),
                                                                                ParamItem::intList(faces)})}));
        Plugin* ramp = host.createPlugin("TexDispLinear");
        host.setParam(ramp, "gradient", ParamItem::fromVector(Vector(0.5f, 0, 0)));
        host.setParam(ramp, "offset", ParamItem::fromFloat(0.25f));
        displaced = host.createPlugin("GeomDisplacedMesh");
        host.setParam(displaced, "mesh", ParamItem::fromPlugin(mesh));
        host.setParam(displaced, "displacement_tex_color", ParamItem::fromPlugin(ramp));
        host.setParam(displaced, "displacement_amount", ParamItem::fromFloat(0.1f));
        host.setParam(displaced, "use_globals", ParamItem::fromBool(false));
        host.setParam(displaced, "view_dep", ParamItem::fromInt(0));
        host.setParam(displaced, "edge_length", ParamItem::fromFloat(edgeLength > 0.0f ? edgeLength : 2.0f / float(n)));
        host.setParam(displaced, "use_bounds", ParamItem::fromBool(true));
        host.setParam(displaced, "displace_2d", ParamItem::fromBool(twoD));
        host.setParam(displaced, "map_channel", ParamItem::fromInt(1));
        host.setParam(displaced, "resolution", ParamItem::fromInt(256));
        host.renderBegin();
        host.frameBegin(0.0);
        source = static_cast<StaticGeomSourceInterface*>(displaced->getInterface(InterfaceIDs::StaticGeomSource));
        geometry = source->newInstance(nullptr, nullptr, 0, nullptr, nullptr, TraceTransform(1), 0, nullptr, 1);
        std::vector<TraceTransform> tms;
        std::vector<double> times;
        for (int s = 0; s < samples; ++s) {
            tms.push_back(TraceTransform(Matrix(1.0f), TracePoint(0, 0, 0.1 * s)));
            times.push_back(samples > 1 ? double(s) / (samples - 1) : 0.0);
        }
        geometry->compileGeometry(&host.getRenderer(), tms.data(), times.data(), samples);
        instance = static_cast<DisplacedMeshInstance*>(geometry);
    }
    ~DisplacedScene() {
        geometry->clearGeometry(&host.getRenderer());
        source->deleteInstance(geometry);
        host.frameEnd();
        host.renderEnd();
    }

    // Rays straight down onto a jittered lattice of points, traced to their hits.
    std::vector<RayRecord> tracedRays(int count) { return raysDown(count, true); }
    // The same rays, all of them when hitsOnly is false.
    std::vector<RayRecord> raysDown(int count, bool hitsOnly) {
        std::vector<RayRecord> rays;
        for (int k = 0; k < count; ++k) {
            RayRecord ray;
            ray.origin = TracePoint(0.05 + 0.9 * ((k * 37) % count) / count, 0.05 + 0.9 * double(k) / count, 3.0);
            ray.dir = Vector(0, 0, -1);
            if (!hitsOnly || host.getRenderer().collector.traceDynamic(ray)) rays.push_back(ray);
        }
        return rays;
    }

    SceneHost host;
    Plugin* displaced = nullptr;
    StaticGeomSourceInterface* source = nullptr;
    QuilStaticGeometry* geometry = nullptr;
    DisplacedMeshInstance* instance = nullptr;
};

}  // namespace displacedbench
