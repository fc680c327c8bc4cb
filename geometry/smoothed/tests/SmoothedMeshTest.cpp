// The whole-mesh primitive through the plug-in: faces and their identifiers, hits turned into
// mesh faces and weights, expansion and collapse, motion intervals, and rendering through the
// stand-in raycaster (planar grids, a closed cube, a shifted grid).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "SmoothedScene.h"
#include "geometry/mesh/tests/VectorExpect.h"
#include "qutils/MappedSurface.h"
#include "qutils/RayBundle.h"
#include "geometry/smoothed/patch/SubdivPatches.h"

using namespace QUtils;
using smoothtest::SmoothedScene;

namespace {

TEST_F(SmoothedScene, HiddenSharedEdgeMakesOneQuadrilateralFace) {
    // Two triangles: (0, 1, 2) and (0, 2, 3), the diagonal 0-2 hidden.
    useMesh(mesh(smoothtest::gridMesh(1, true)));
    SmoothedMeshInstance* inst = compile();
    StaticSmoothedMeshPrimitive* prim = inst->primitives.staticPrimitive;
    ASSERT_NE(prim, nullptr);
    const int before = raycaster().reserveIds(0);
    prim->generateChildren(&raycaster(), 0);
    ASSERT_EQ(prim->numCreatedFaces, 1);
    const int edges = prim->controlMesh.numEdges;
    EXPECT_EQ(edges, 5);
    EXPECT_EQ(prim->firstFaceId, before);
    // Faces and edges are reserved: the quadrilateral's identifier lies inside.
    EXPECT_EQ(raycaster().reserveIds(0), before + 2 + edges);
    const auto& face = prim->faces[0];
    EXPECT_EQ(face.isQuad, 1);
    const ControlEdge& diagonal = prim->controlMesh.edges[face.faceIndex];
    EXPECT_FALSE(diagonal.visible);
    EXPECT_EQ(int(face.primitiveId), before + 2 + face.faceIndex);
    EXPECT_EQ(face.owner, prim);
    prim->collapse(nullptr, 0, &raycaster());
}

TEST_F(SmoothedScene, VisibleEdgesMakeOneFacePerTriangle) {
    useMesh(mesh(smoothtest::gridMesh(2, false)));
    SmoothedMeshInstance* inst = compile();
    StaticSmoothedMeshPrimitive* prim = inst->primitives.staticPrimitive;
    ASSERT_NE(prim, nullptr);
    prim->generateChildren(&raycaster(), 0);
    ASSERT_EQ(prim->numCreatedFaces, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(prim->faces[i].isQuad, 0);
        EXPECT_EQ(prim->faces[i].faceIndex, i);
        EXPECT_EQ(int(prim->faces[i].primitiveId), prim->firstFaceId + i);
    }
    prim->collapse(nullptr, 0, &raycaster());
}

// Quadrilateral parameters (0.25, 0.25) and (0.75, 0.75) on the two triangles of the hidden edge.
TEST_F(SmoothedScene, QuadrilateralHitWeightsOnTheMeshTriangles) {
    useMesh(mesh(smoothtest::gridMesh(1, true)));
    SmoothedMeshInstance* inst = compile();
    StaticSmoothedMeshPrimitive* prim = inst->primitives.staticPrimitive;
    prim->generateChildren(&raycaster(), 0);
    const auto& face = prim->faces[0];
    const ControlEdge& e = prim->controlMesh.edges[face.faceIndex];
    struct Case {
        float u, v;
        int side;  // index into e.face
        float w[3];  // on v[k], v[k + 1], v[k + 2] of that side's slot k
    } cases[] = {{0.25f, 0.25f, 1, {0.25f, 0.25f, 0.5f}}, {0.75f, 0.75f, 0, {0.25f, 0.25f, 0.5f}}};
    for (const Case& c : cases) {
        int t, idx[3];
        Vector w;
        QuadSubdivPatch<Vector>::findTriangleAtUVW(face.level, Vector(0, c.u, c.v), t, w, idx);
        const float weights[3] = {w.x, w.y, w.z};
        int meshFace;
        float bary[3];
        prim->meshPointOf(face, t, weights, meshFace, bary);
        EXPECT_EQ(meshFace, e.face[c.side]);
        const int k = e.slot[c.side];
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(bary[(k + j) % 3], c.w[j], 1e-6f) << c.u << " " << j;
    }
    prim->collapse(nullptr, 0, &raycaster());
}

TEST_F(SmoothedScene, ExpandCollapseExpandGivesTheSameFacesIdsAndBytes) {
    useMesh(mesh(smoothtest::gridMesh(2, true)));
    SmoothedMeshInstance* inst = compile();
    StaticSmoothedMeshPrimitive* prim = inst->primitives.staticPrimitive;
    const int bytes = prim->expand(nullptr, 0, &raycaster());
    EXPECT_GT(bytes, 0);
    std::vector<int> ids, indices;
    for (int i = 0; i < prim->numCreatedFaces; ++i) {
        ids.push_back(int(prim->faces[i].primitiveId));
        indices.push_back(prim->faces[i].faceIndex);
    }
    EXPECT_EQ(prim->collapse(nullptr, 0, &raycaster()), bytes);
    EXPECT_EQ(prim->faces, nullptr);
    EXPECT_EQ(raycaster().childCount(prim), 0);
    const int reserved = raycaster().reserveIds(0);
    EXPECT_EQ(prim->expand(nullptr, 0, &raycaster()), bytes);
    EXPECT_EQ(raycaster().reserveIds(0), reserved);
    ASSERT_EQ(prim->numCreatedFaces, int(ids.size()));
    for (int i = 0; i < prim->numCreatedFaces; ++i) {
        EXPECT_EQ(int(prim->faces[i].primitiveId), ids[size_t(i)]);
        EXPECT_EQ(prim->faces[i].faceIndex, indices[size_t(i)]);
    }
    prim->collapse(nullptr, 0, &raycaster());
}

TEST_F(SmoothedScene, MovingIntervalPassesItsTimesToTheFaces) {
    useMesh(mesh(smoothtest::gridMesh(1, true)));
    const TraceTransform up(Matrix(1.0f), TracePoint(0, 0, 1));
    SmoothedMeshInstance* inst = compile({TraceTransform(1), up, TraceTransform(1)});
    ASSERT_EQ(inst->primitives.movingCount, 2);
    MovingSmoothedMeshPrimitive* prim = inst->primitives.movingPrimitives[1];
    prim->generateChildren(&raycaster(), 0);
    ASSERT_EQ(prim->numCreatedFaces, 1);
    EXPECT_EQ(prim->faces[0].tStart, 0.5f);
    EXPECT_EQ(prim->faces[0].tEnd, 1.0f);
    EXPECT_EQ(prim->faces[0].bbox.t0, 0.5f);
    EXPECT_EQ(prim->faces[0].bbox.t1, 1.0f);
    // Interval 1 goes from z = 1 down to z = 0.
    ASSERT_NE(prim->endPositions, nullptr);
    for (int i = 0; i < prim->controlMesh.numVertices; ++i)
        meshtest::expectNear(prim->endPositions[i] - prim->controlMesh.vertices[i], Vector(0, 0, -1), 1e-6f);
    prim->collapse(nullptr, 0, &raycaster());
}

// A mesh whose vertex count changes between samples keeps its start mesh under the next
// transform; with equal counts the end positions follow the next mesh.
TEST_F(SmoothedScene, TopologyChangeKeepsTheStartMeshUnderTheNextTransform) {
    smoothtest::MeshData a = smoothtest::gridMesh(1, true);
    smoothtest::MeshData moved = a, grown = a;
    for (Vector& v : moved.vertices) v.x += 0.5f;
    grown.vertices.push_back(Vector(5, 5, 5));  // one more (unused) vertex
    const TraceTransform up(Matrix(1.0f), TracePoint(0, 0, 2));
    for (bool changeTopology : {true, false}) {
        SCOPED_TRACE(changeTopology ? "vertex count changes" : "same counts");
        Plugin* p = mesh(a);
        const smoothtest::MeshData& next = changeTopology ? grown : moved;
        scene.host.setParamKeys(p, "vertices", {{0.0, ParamItem::vectorList(a.vertices)},
                                                {1.0, ParamItem::vectorList(next.vertices)}});
        useMesh(p);
        SmoothedMeshInstance* inst = compile({TraceTransform(1), up});
        ASSERT_EQ(inst->primitives.movingCount, 1);
        MovingSmoothedMeshPrimitive* prim = inst->primitives.movingPrimitives[0];
        prim->generateChildren(&raycaster(), 0);
        const Vector shift = changeTopology ? Vector(0, 0, 2) : Vector(0.5f, 0, 2);
        for (int i = 0; i < prim->controlMesh.numVertices; ++i)
            meshtest::expectNear(prim->endPositions[i] - prim->controlMesh.vertices[i], shift, 1e-6f);
        prim->collapse(nullptr, 0, &raycaster());
        inst->clearGeometry(&scene.renderer());
    }
}

// A planar grid renders planar, and inside its cells the hit's mesh face and weights give back
// the hit point (the limit surface of a uniform planar grid is the grid's plane, affinely
// parametrised).
TEST_F(SmoothedScene, PlanarGridRendersOnItsPlaneWithMatchingMeshWeights) {
    for (bool quads : {true, false}) {
        SCOPED_TRACE(quads ? "quadrilaterals" : "triangles");
        const smoothtest::MeshData m = smoothtest::gridMesh(4, quads);
        useMesh(mesh(m));
        SmoothedMeshInstance* inst = compile();
        ASSERT_NE(inst->primitives.staticPrimitive, nullptr);
        int hits = 0;
        for (int j = 0; j < 9; ++j)
            for (int i = 0; i < 9; ++i) {
                const double x = 0.23 + 0.4 * i, y = 0.31 + 0.4 * j;
                RayRecord ray;
                IntersectionData hit;
                if (!trace(TracePoint(x, y, 5.0), Vector(0, 0, -1), ray, hit)) continue;
                ++hits;
                EXPECT_NEAR(hit.point.z, 0.0, 1e-5);
                ASSERT_GE(hit.faceIndex, 0);
                ASSERT_LT(hit.faceIndex, int(m.faces.size() / 3));
                EXPECT_NEAR(hit.bary[0] + hit.bary[1] + hit.bary[2], 1.0f, 1e-5f);
                for (float b : hit.bary) EXPECT_GE(b, -1e-5f);
                EXPECT_NEAR(std::fabs(normalize(hit.normal).z), 1.0f, 1e-4f);
                EXPECT_EQ(hit.shadeData, inst->primitives.staticPrimitive->getShadeData());
                const bool interior = x > 1.0 && x < 3.0 && y > 1.0 && y < 3.0;
                if (!interior) continue;
                Vector p;
                for (int k = 0; k < 3; ++k) p += m.vertices[size_t(m.faces[size_t(3 * hit.faceIndex + k)])] * hit.bary[k];
                EXPECT_NEAR(p.x, x, 1e-4);
                EXPECT_NEAR(p.y, y, 1e-4);
                meshtest::expectNear(hit.p0, m.vertices[size_t(m.faces[size_t(3 * hit.faceIndex)])], 1e-6f);
            }
        // The smoothed boundary pulls in from the grid's border; the inner cells are all hit.
        EXPECT_GE(hits, 49);
        inst->clearGeometry(&scene.renderer());
    }
}

// A closed cube renders as a smooth closed surface inside its control hull: each hit reports a
// mesh face of the side it lies on, weights on that triangle, and a shading normal close to
// the hit triangle's normal.
TEST_F(SmoothedScene, ClosedCubeRendersInsideItsHull) {
    const smoothtest::MeshData cube = smoothtest::cubeMesh();
    useMesh(mesh(cube), 0.2f);
    SmoothedMeshInstance* inst = compile();
    ASSERT_NE(inst->primitives.staticPrimitive, nullptr);
    int hits = 0;
    for (int k = 0; k < 64; ++k) {
        // Directions spread over the sphere, rays from outside through the centre region.
        const double phi = 2.399963 * k, z = 1.0 - (2.0 * k + 1.0) / 64.0, r = std::sqrt(1.0 - z * z);
        const Vector d(float(r * std::cos(phi)), float(r * std::sin(phi)), float(z));
        const TracePoint origin = TracePoint(d) * -6.0 + TracePoint(0.05, -0.03, 0.02);
        RayRecord ray;
        IntersectionData hit;
        ASSERT_TRUE(trace(origin, d, ray, hit)) << k;
        ++hits;
        for (int a = 0; a < 3; ++a) {
            EXPECT_LT(std::fabs(hit.point[a]), 1.0);
        }
        EXPECT_GT(hit.point.length(), 0.4);
        ASSERT_GE(hit.faceIndex, 0);
        ASSERT_LT(hit.faceIndex, 12);
        EXPECT_NEAR(hit.bary[0] + hit.bary[1] + hit.bary[2], 1.0f, 1e-5f);
        for (float b : hit.bary) EXPECT_GE(b, -1e-5f);
        // The side of the reported face: its outward normal is the hit's dominant direction.
        const Vector n = normalize(cross(hit.edge1, hit.edge2));
        const Vector p(float(hit.point.x), float(hit.point.y), float(hit.point.z));
        int axis = 0;
        for (int a = 1; a < 3; ++a)
            if (std::fabs(p[a]) > std::fabs(p[axis])) axis = a;
        EXPECT_NEAR(n[axis], p[axis] > 0 ? 1.0f : -1.0f, 1e-5f) << k;
        EXPECT_GT(dot(normalize(hit.normal), normalize(hit.geomNormal)), 0.98f) << k;
        EXPECT_LT(dot(normalize(hit.normal), d), 0.0f) << k;  // facing the ray
    }
    EXPECT_EQ(hits, 64);
}

// Textures read a hit's map channel through the shade data, which asks the smoothed face of the
// hit's mesh triangle: a channel that is half the positions reads half the hit point, with half
// the identity as its frame.
TEST_F(SmoothedScene, ShadeDataReadsMapChannelsFromTheSmoothedFace) {
    const smoothtest::MeshData m = smoothtest::gridMesh(4, true);
    Plugin* p = mesh(m);
    std::vector<Vector> half;
    for (const Vector& v : m.vertices) half.push_back(v * 0.5f);
    const std::vector<int> firstRow(m.faces.begin(), m.faces.begin() + 24);
    scene.host.setParam(p, "map_channels",
                        ParamItem::list({ParamItem::list({ParamItem::fromInt(1), ParamItem::vectorList(half),
                                                          ParamItem::intList(m.faces)}),
                                         ParamItem::list({ParamItem::fromInt(2), ParamItem::vectorList(half),
                                                          ParamItem::intList(firstRow)})}));
    useMesh(p);
    SmoothedMeshInstance* inst = compile();
    ASSERT_NE(inst->primitives.staticPrimitive, nullptr);
    for (const TracePoint& at : {TracePoint(1.3, 2.2, 5.0), TracePoint(2.7, 1.6, 5.0), TracePoint(2.05, 2.9, 5.0)}) {
        RayRecord ray;
        IntersectionData hit;
        ASSERT_TRUE(trace(at, Vector(0, 0, -1), ray, hit));
        QuilContext rc;
        rc.setRayResult(hit, 1);
        auto* mapped = static_cast<MappedSurface*>(PluginBase::getInterface(rc.shadeData, MappedSurfaceID));
        ASSERT_NE(mapped, nullptr);
        meshtest::expectNear(mapped->getUVW(rc, 1), Vector(float(at.x) / 2, float(at.y) / 2, 0), 1e-4f);
        const Transform frame = mapped->getUVWTransform(rc, 1);
        meshtest::expectNear(frame.m.f[0], Vector(0.5f, 0, 0), 1e-4f);
        meshtest::expectNear(frame.m.f[1], Vector(0, 0.5f, 0), 1e-4f);
        // A channel the mesh lacks: zero coordinates.
        EXPECT_EQ(mapped->getUVW(rc, 3), Vector(0, 0, 0));
        // A channel with faces for the first row of cells only reads zeros elsewhere.
        EXPECT_EQ(mapped->getUVW(rc, 2), Vector(0, 0, 0));
    }
}

// A grid moving up by 1 over the frame renders at the ray's time in both intervals; bundle
// set-up gives what single-ray set-up gives.
TEST_F(SmoothedScene, MovingGridRendersAtTheRayTime) {
    useMesh(mesh(smoothtest::gridMesh(3, true)));
    const TraceTransform half(Matrix(1.0f), TracePoint(0, 0, 0.5)), up(Matrix(1.0f), TracePoint(0, 0, 1));
    SmoothedMeshInstance* inst = compile({TraceTransform(1), half, up});
    ASSERT_EQ(inst->primitives.movingCount, 2);
    RayBundle rays;
    HitBundle hits;
    std::vector<RayRecord> singles;
    for (const float time : {0.0f, 0.3f, 0.5f, 0.9f}) {
        RayRecord ray;
        IntersectionData hit;
        ASSERT_TRUE(trace(TracePoint(1.4, 1.6, 5.0), Vector(0, 0, -1), ray, hit, time)) << time;
        EXPECT_NEAR(hit.point.z, time, 1e-5) << time;
        EXPECT_NEAR(normalize(hit.normal).z, 1.0f, 1e-4f);
        setBundleRay(rays, hits, int(singles.size()), ray);
        singles.push_back(ray);
    }
    // Lanes 0 and 1 lie in interval 0, lanes 2 and 3 in interval 1; an index of 64 or more is
    // not a lane of the bundle and is passed over.
    for (int interval = 0; interval < 2; ++interval) {
        const uint8_t lanes[3] = {uint8_t(2 * interval), 200, uint8_t(2 * interval + 1)};
        MovingSmoothedMeshPrimitive* prim = inst->primitives.movingPrimitives[interval];
        prim->setupHitBundle(rays, hits, lanes, 3);
        for (const uint8_t lane : {lanes[0], lanes[2]}) {
            IntersectionData single;
            prim->setupHit(singles[lane], single);
            EXPECT_EQ(hits.info[lane].faceIndex, single.faceIndex);
            EXPECT_EQ(hits.bary0[lane], single.bary[0]);
            EXPECT_EQ(hits.bary2[lane], single.bary[2]);
            EXPECT_EQ(hits.info[lane].normal, single.normal);
            EXPECT_NEAR(hits.info[lane].point.z, single.point.z, 1e-6);
        }
    }
}

TEST_F(SmoothedScene, ShiftAloneMovesAFlatGridAlongItsNormal) {
    useMesh(mesh(smoothtest::gridMesh(3, true)));
    scene.host.setParam(plugin, "displacement_shift", ParamItem::fromFloat(0.25f));
    SmoothedMeshInstance* inst = compile();
    ASSERT_NE(inst->primitives.staticPrimitive, nullptr);
    EXPECT_EQ(inst->displacementActive, 1);
    for (const double x : {0.5, 1.3, 1.5, 2.4}) {
        RayRecord ray;
        IntersectionData hit;
        ASSERT_TRUE(trace(TracePoint(x, 1.7, 5.0), Vector(0, 0, -1), ray, hit)) << x;
        EXPECT_NEAR(hit.point.z, 0.25, 1e-5) << x;
        EXPECT_NEAR(std::fabs(normalize(hit.normal).z), 1.0f, 1e-4f);
    }
}

// A displacement texture answering NaN moves nothing: hits lie on the grid with finite points
// and normals.
TEST_F(SmoothedScene, NonFiniteDisplacementCountsAsZero) {
    useMesh(mesh(smoothtest::gridMesh(3, true)));
    scene.host.setParam(plugin, "displacement_tex_float", ParamItem::fromFloat(std::nanf("")));
    scene.host.setParam(plugin, "use_bounds", ParamItem::fromBool(true));  // a finite box around NaN values
    scene.host.setParam(plugin, "min_bound", ParamItem::fromColor(Color(0, 0, 0)));
    scene.host.setParam(plugin, "max_bound", ParamItem::fromColor(Color(1, 1, 1)));
    SmoothedMeshInstance* inst = compile();
    ASSERT_NE(inst->primitives.staticPrimitive, nullptr);
    for (const double x : {0.5, 1.5, 2.4}) {
        RayRecord ray;
        IntersectionData hit;
        ASSERT_TRUE(trace(TracePoint(x, 1.7, 5.0), Vector(0, 0, -1), ray, hit)) << x;
        EXPECT_EQ(hit.point.z, 0.0) << x;
        EXPECT_TRUE(std::isfinite(hit.normal.x + hit.normal.y + hit.normal.z)) << x;
    }
}

}  // namespace

namespace {

// Every triangle corner and grid tangent of a face, expanded with its patches as they are set.
template <class Face>
std::vector<float> expandedFloats(Face& face, SceneCollector& raycaster) {
    std::vector<float> out;
    auto add = [&out](const Vector* v, int n) {
        for (int i = 0; i < n; ++i) out.insert(out.end(), {v[i].x, v[i].y, v[i].z});
    };
    face.generateChildren(&raycaster, 0);
    face.triangles.forEach([&](auto& t) {
        if constexpr (Face::moving) {
            add(t.base, 3);
            add(t.velocity, 3);
        } else {
            add(t.p, 3);
        }
    });
    for (int k = 0; k < 2; ++k)
        for (int i = 0; face.tangents[k] && i < face.vertexCount(); ++i) {
            add(&face.tangents[k][i].tangentU, 1);
            add(&face.tangents[k][i].tangentV, 1);
        }
    face.freeChildren(&raycaster, 0);
    return out;
}

// The faces read the corner rings the primitive refined for them; each face expands to the
// same bits when its patches refine their own.
template <class Prim>
void expectSharedRingsGiveOwnFaces(Prim* prim, SceneCollector& raycaster) {
    prim->generateChildren(&raycaster, 0);
    ASSERT_TRUE(prim->sharedRings.hasPositions());
    for (int i = 0; i < prim->numCreatedFaces; ++i) {
        auto& face = prim->faces[i];
        ASSERT_GE(face.sharedCorners.corners[0].ring, 0);
        const auto sharedBox = face.bbox;
        const std::vector<float> shared = expandedFloats(face, raycaster);
        face.sharedCorners = SharedPatchCorners();
        face.computeBounds(0);
        const std::vector<float> own = expandedFloats(face, raycaster);
        ASSERT_EQ(shared.size(), own.size());
        EXPECT_EQ(std::memcmp(shared.data(), own.data(), shared.size() * sizeof(float)), 0) << "face " << i;
        EXPECT_EQ(std::memcmp(&sharedBox, &face.bbox, sizeof(sharedBox)), 0) << "face " << i;
    }
    prim->collapse(nullptr, 0, &raycaster);
}

}  // namespace

TEST_F(SmoothedScene, FacesReadingSharedRingsExpandAsWithTheirOwn) {
    smoothtest::MeshData m = smoothtest::gridMesh(4, true);
    for (size_t k = 0; k < m.visibility.size(); k += 2) m.visibility[k] |= 0x3fffffff;  // some cells two triangles
    smoothtest::MeshData moved = m;
    for (size_t i = 0; i < m.vertices.size(); ++i) {
        m.vertices[i] += Vector(0.1f * std::sin(float(i)), 0.1f * std::cos(float(3 * i)), 0.3f * std::sin(float(7 * i)));
        moved.vertices[i] = m.vertices[i] + Vector(0.0f, 0.05f * std::sin(float(5 * i)), 0.2f);
    }
    for (bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "moving" : "static");
        Plugin* p = mesh(m);
        if (moving)
            scene.host.setParamKeys(p, "vertices", {{0.0, ParamItem::vectorList(m.vertices)}, {1.0, ParamItem::vectorList(moved.vertices)}});
        useMesh(p, 0.2f);
        SmoothedMeshInstance* inst = moving ? compile({TraceTransform(1), TraceTransform(1)}) : compile();
        if (moving)
            expectSharedRingsGiveOwnFaces(inst->primitives.movingPrimitives[0], raycaster());
        else
            expectSharedRingsGiveOwnFaces(inst->primitives.staticPrimitive, raycaster());
        inst->clearGeometry(&scene.renderer());
    }
}
