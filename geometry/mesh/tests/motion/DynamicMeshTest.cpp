// "dynamic_geometry" meshes through the stand-in core: one on-demand box primitive per motion
// interval, generated when a ray first reaches it, freed and regenerated, with the same hits as
// the copied triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "qutils/DynamicPrimitive.h"
#include "qutils/QuilContext.h"
#include "qutils/SceneHost.h"
#include "qutils/StaticGeometry.h"

using namespace QUtils;

namespace {

struct Shot {
    RayRecord ray;
    bool hit = false;
    IntersectionData record;
};

// A closed-ish soup of triangles around the origin.
struct SoupMesh {
    std::vector<Vector> vertices;
    std::vector<int> faces;
};

SoupMesh soup(int n, unsigned seed, float shift) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> at(-2.0f, 2.0f), edge(-0.6f, 0.6f);
    SoupMesh m;
    for (int f = 0; f < n; ++f) {
        const Vector base(at(rng), at(rng), at(rng));
        for (int i = 0; i < 3; ++i) {
            m.vertices.push_back(base + Vector(edge(rng) + shift * (i == 0), edge(rng), edge(rng)));
            m.faces.push_back(3 * f + i);
        }
    }
    return m;
}

// A rotation about z with a scale (negative: mirrored) and an offset.
TraceTransform placement(float angle, float scale, double x, double y, double z) {
    const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    return TraceTransform(Matrix(Vector(c, s, 0), Vector(-s, c, 0), Vector(0, 0, scale)), TracePoint(x, y, z));
}

class DynamicScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomStaticMesh.so"), nullptr);
        renderer().frame.blurStart = 0.0;
        renderer().frame.blurEnd = 1.0;
    }
    void TearDown() override { clear(); }

    Plugin* createMesh(const char* name, const SoupMesh& start, const SoupMesh* end = nullptr) {
        Plugin* p = host.createPlugin("GeomStaticMesh", name);
        if (!p) return nullptr;
        if (end)
            host.setParamKeys(p, "vertices",
                              {{0.0, ParamItem::vectorList(start.vertices)}, {1.0, ParamItem::vectorList(end->vertices)}});
        else
            host.setParam(p, "vertices", ParamItem::vectorList(start.vertices));
        host.setParam(p, "faces", ParamItem::intList(start.faces));
        return p;
    }

    QuilStaticGeometry* compile(Plugin* mesh, bool dynamic, const TraceTransform* tms, const double* times, int n) {
        host.setParam(mesh, "dynamic_geometry", ParamItem::fromBool(dynamic));
        host.frameBegin(0.0);
        auto* source = static_cast<StaticGeomSourceInterface*>(mesh->getInterface(InterfaceIDs::StaticGeomSource));
        QuilStaticGeometry* inst = source->newInstance(&material, nullptr, 0, nullptr, &lights, TraceTransform(1), 0,
                                                       nullptr, 1);
        placed.push_back({source, inst});
        inst->compileGeometry(&renderer(), tms, times, n);
        return inst;
    }

    void clear() {
        for (auto& p : placed) {
            p.first->clearGeometry(&renderer());
            p.first = nullptr;
            p.first = nullptr;
        }
        for (auto& p : placed) {
            (void)p;
        }
        for (auto& p : placedSources()) p.first->deleteInstance(p.second);
        placed.clear();
        collector().reset();
    }

    std::vector<Shot> shoot(const std::vector<RayRecord>& rays) {
        std::vector<Shot> shots;
        for (const RayRecord& r : rays) {
            Shot s;
            s.ray = r;
            s.hit = collector().intersect(s.ray, s.record) != 0;
            shots.push_back(s);
        }
        return shots;
    }

    static std::vector<RayRecord> randomRays(int n, unsigned seed, bool randomTime) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> far(-8.0f, 8.0f), near(-3.0f, 3.0f), moment(0.0f, 1.0f);
        std::vector<RayRecord> rays;
        for (int i = 0; i < n; ++i) {
            RayRecord r;
            r.origin = TracePoint(far(rng), far(rng), 8.0);
            const TracePoint target(near(rng), near(rng), near(rng));
            r.dir = (target - r.origin).toVector();
            if (i % 7 == 0) r.dir = Vector(0, 0, -1);  // axis-parallel
            r.time = randomTime ? moment(rng) : 0.0f;
            rays.push_back(r);
        }
        return rays;
    }

    static void expectSameHits(const std::vector<Shot>& copied, const std::vector<Shot>& dynamic) {
        int hits = 0;
        for (size_t i = 0; i < copied.size(); ++i) {
            ASSERT_EQ(copied[i].hit, dynamic[i].hit) << "ray " << i;
            if (!copied[i].hit) continue;
            ++hits;
            const IntersectionData& a = copied[i].record;
            const IntersectionData& b = dynamic[i].record;
            EXPECT_EQ(a.faceIndex, b.faceIndex) << "ray " << i;
            EXPECT_NEAR(a.distance, b.distance, 1e-4 * (1.0 + a.distance)) << "ray " << i;
            // Geometric normals point the same way (the dynamic one is not normalised).
            const Vector na = a.geomNormal / a.geomNormal.length(), nb = b.geomNormal / b.geomNormal.length();
            EXPECT_GT(dot(na, nb), 0.9999f) << "ray " << i;
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(a.p0[k], b.p0[k], 1e-4f) << "ray " << i;
                EXPECT_NEAR(a.point[k], b.point[k], 1e-3) << "ray " << i;
            }
            EXPECT_EQ(b.registration, 0u);
            EXPECT_NE(b.shadeData, nullptr);
            EXPECT_NE(b.shadeInstance, nullptr);
        }
        EXPECT_GT(hits, static_cast<int>(copied.size()) / 5);
    }

    std::vector<std::pair<StaticGeomSourceInterface*, QuilStaticGeometry*>> placedSources() { return sources; }

    StandInRenderer& renderer() { return host.getRenderer(); }
    SceneCollector& collector() { return renderer().collector; }

    SceneHost host;
    NodeMaterial material;
    PluginBase lights;
    std::vector<std::pair<QuilStaticGeometry*, int>> placed;
    std::vector<std::pair<StaticGeomSourceInterface*, QuilStaticGeometry*>> sources;
};

}  // namespace
