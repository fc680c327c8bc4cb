// GeomStaticMesh as the renderer uses it: loaded from its library, created by name, given a
// mesh, placed in the scene through "EXT_STATIC_GEOM_SOURCE", compiled into the stand-in core's
// scene collector, hit by rays and shaded through the hit's shade data and shade instance.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "geometry/mesh/BaseInstance.h"
#include "geometry/mesh/MeshStore.h"
#include "geometry/mesh/QueryShadeData.h"
#include "geometry/mesh/tests/geomplugin/MeshScene.h"
#include "qutils/QuilContext.h"
#include "qutils/SceneHost.h"
#include "qutils/ShadeInterfaces.h"
#include "qutils/StaticGeometry.h"

using namespace QUtils;
using namespace meshtest;

namespace {

// Runs the descdump tool as a separate process on the plugin library and compares its whole output
// as one string. A changed name, type, default, description, line break or parameter order fails
// the test, so an edit to the parameter list must be repeated here word for word.
TEST_F(MeshScene, ListedParametersAreExact) {
    const std::string command =
        std::string(QUIL_BIN_DIR "/descdump -plugindir ") + QUIL_PLUGIN_DIR + " GeomStaticMesh";
    // popen starts a shell, so a missing tool still gives a valid stream. That case shows up later
    // as a non-zero status from pclose and an empty text.
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buffer[4096];
    // Holds the byte count of each read. The buffer is appended by count because fread adds no
    // terminator, and reading goes on to end of file before pclose so that the tool can finish
    // writing.
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
    EXPECT_EQ(pclose(out), 0);
    EXPECT_EQ(text,
              "Parameters for plugin 'GeomStaticMesh'\n"
              "  vertices: vector, unlimited list\n"
              "  faces: integer, unlimited list\n"
              "  normals: vector, unlimited list\n"
              "  faceNormals: integer, unlimited list\n"
              "  map_channels: list, unlimited list, A list of mapping channels; each channel itself is a list of 3 "
              "elements - the channel index, the channel vertices and the channel faces.\n"
              "  edge_visibility: integer, unlimited list, A list of edge visibility flags, each integer in the list "
              "has edge visibility information for 10 consecutive faces\n"
              "  face_mtlIDs: integer, unlimited list, Material IDs for each face\n"
              "  smooth_derivs: list, unlimited list, A list of mapping channels with smooth derivs; this can also be "
              "a single boolean value to specify whether all channels are smooth.\n"
              "  weld_threshold: float = -1, If this parameter is present, the vertices of the mesh which are within "
              "the given threshold of one another will be welded. If absent or negative, no welding is performed.\n"
              "  reference_mesh: plugin, The reference mesh which is used to calculate the uvw coordinates when a 3d "
              "placement is used.\n"
              "  reference_transform: transform, The transform of the reference mesh.\n"
              "  primary_visibility: bool = true, If off shading an intersection with this mesh will not generate a "
              "gbuffer.\n"
              "  dynamic_geometry: bool = false, When this flag is true Quil will use dynamic geometry for this "
              "mesh(instead of copying the mesh many times in the BSP tree, only the bounding box will be present "
              "many times and ray intersections will occur in a separate object space BSP tree)\n"
              "  environment_geometry: bool = false, When this flag is true Quil will use this geometry as part of "
              "the background(for example, this will be included in matte objects.\n"
              "  smooth_uv_borders: bool = true, true to smooth UVs at mesh borders when rendering this mesh as a "
              "subdivision surface\n");
}

// Checks which interface IDs the mesh object answers and which its descriptor advertises. The two
// are separate answers and do not have to agree.
TEST_F(MeshScene, PluginInterfaces) {
    EXPECT_NE(mesh->getInterface(0x77B12D05), nullptr);
    EXPECT_NE(mesh->getInterface(0xBAD7832AA901ULL), nullptr);
    EXPECT_EQ(mesh->getInterface(0xAA901), nullptr);  // both words must match
    EXPECT_NE(mesh->getInterface(0x77770003), nullptr);
    EXPECT_NE(mesh->getInterface(0x7776FFFF), nullptr);
    // The interface leads back to the same plugin object, so a caller holding only the interface
    // can reach its owner.
    EXPECT_EQ(mesh->getInterface(0x77770003)->getPlugin(), mesh);
    PluginDesc* desc = mesh->getPluginDesc();
    EXPECT_EQ(desc->getPluginID(), 2004101812u);
    EXPECT_TRUE(desc->supportsInterface(0x77770003));
    EXPECT_TRUE(desc->supportsInterface(0x7776FFFF));
    // The mesh object answers this ID above, but the descriptor does not list it. Code that needs
    // this interface has to ask the object, not the descriptor.
    EXPECT_FALSE(desc->supportsInterface(0xBAD7832AA901ULL));
}

// Expected world triangle of face f of the square under an offset.
void expectTriangle(const CollectedTriangle& tri, const Vector& offset, int f) {
    // Unit square split along the diagonal from corner 0 to corner 2. For f = 1 and k = 1 the
    // index is faces[4] = 2, giving corner (1, 1, 0) plus the offset. Callers pass whole-number
    // offsets, so the float sums are exact and can be compared without a tolerance.
    const Vector corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const int faces[6] = {0, 1, 2, 0, 2, 3};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(tri.start[k], corners[faces[3 * f + k]] + offset) << "face " << f;
}

// Follows the static path, where one transform sample gives one unmoving world-space triangle per
// face. The environment recorder must receive the same triangles, with the same face IDs and
// owners, as the scene collector.
TEST_F(MeshScene, OneSampleCollectsWorldTrianglesAndEnvironment) {
    // The parameter is set before frameBegin, the order kept by each test here that changes one.
    host.setParam(mesh, "environment_geometry", ParamItem::fromBool(true));
    RecordingEnvironmentGeometry environment;
    renderer().sequence.addInterface(&environment, 0);
    host.frameBegin(0.0);
    // Uses up IDs 0 to 4, so the mesh's two faces must get 5 and 6. Without this, a collector ID
    // and a local face index would be equal and a mix-up would go unnoticed.
    collector().allocateFaceIDs(5);  // another object came first

    QuilStaticGeometry* inst = place();
    const TraceTransform tm = translation(10, 0, 0);
    const double time = 0.0;
    inst->compileGeometry(&renderer(), &tm, &time, 1);

    const auto& tris = collector().getTriangles();
    ASSERT_EQ(tris.size(), 2u);
    for (int f = 0; f < 2; ++f) {
        EXPECT_EQ(tris[f].faceID, 5 + f);
        EXPECT_EQ(tris[f].moving, 0);
        expectTriangle(tris[f], Vector(10, 0, 0), f);
    }
    EXPECT_EQ(collector().announcedMeshes, 1);
    EXPECT_EQ(collector().completedMeshes, 1);
    const auto& env = environment.server.getTriangles();
    ASSERT_EQ(env.size(), 2u);
    for (int f = 0; f < 2; ++f) {
        EXPECT_EQ(env[f].faceID, tris[f].faceID);
        EXPECT_EQ(env[f].owner, tris[f].owner);
        expectTriangle(env[f], Vector(10, 0, 0), f);
    }
    EXPECT_EQ(environment.reports, 1);
    // The recorder is a local object handed over by address, so it is taken out of the sequence
    // before it goes out of scope.
    renderer().sequence.removeInterface(&environment);
}

// Three samples make two intervals, and each interval contributes its own two triangles, four in
// total. The sample times are uneven on purpose: intervals of 0.25 and 0.75 show that t0 and t1
// come from the given times and not from an even split.
TEST_F(MeshScene, ThreeSamplesCollectMovingTriangles) {
    host.setParam(mesh, "environment_geometry", ParamItem::fromBool(true));
    RecordingEnvironmentGeometry environment;
    renderer().sequence.addInterface(&environment, 0);
    host.frameBegin(0.0);

    QuilStaticGeometry* inst = place();
    const TraceTransform tms[3] = {translation(0, 0, 0), translation(1, 0, 0), translation(3, 0, 0)};
    const double times[3] = {0.0, 0.25, 1.0};
    inst->compileGeometry(&renderer(), tms, times, 3);

    const auto& tris = collector().getTriangles();
    ASSERT_EQ(tris.size(), 4u);
    const double t0[2] = {0.0, 0.25}, t1[2] = {0.25, 1.0};
    const float x0[2] = {0, 1}, x1[2] = {1, 3};
    for (int interval = 0; interval < 2; ++interval) {
        for (int f = 0; f < 2; ++f) {
            // Triangles are ordered by interval first and face second, so face 1 of interval 1 is
            // entry 2 * 1 + 1 = 3. Face IDs follow the same count, which means that one mesh face
            // has a different ID in each interval.
            const CollectedTriangle& tri = tris[2 * interval + f];
            EXPECT_EQ(tri.moving, 1);
            EXPECT_EQ(tri.faceID, 2 * interval + f);
            EXPECT_EQ(tri.t0, t0[interval]);
            EXPECT_EQ(tri.t1, t1[interval]);
            expectTriangle(tri, Vector(x0[interval], 0, 0), f);
            // expectTriangle reads only the start corners. The end corners are therefore copied
            // into the start of a second triangle and checked against the offset at the interval's
            // end.
            CollectedTriangle end = tri;
            for (int k = 0; k < 3; ++k) end.start[k] = tri.end[k];
            expectTriangle(end, Vector(x1[interval], 0, 0), f);
        }
    }
    EXPECT_EQ(collector().announcedMeshes, 0);  // moving meshes are not announced
    EXPECT_EQ(environment.server.getTriangles().size(), 4u);
    // One report per interval, against a single report for the static compile.
    EXPECT_EQ(environment.reports, 2);
    renderer().sequence.removeInterface(&environment);
}

// The environment recorder is registered, but the parameter keeps its default of false. The scene
// collector must still get both triangles while the recorder gets neither triangles nor a report.
TEST_F(MeshScene, EnvironmentOffLeavesBackgroundEmpty) {
    RecordingEnvironmentGeometry environment;
    renderer().sequence.addInterface(&environment, 0);
    host.frameBegin(0.0);
    QuilStaticGeometry* inst = place();
    const TraceTransform tm(1);
    const double time = 0.0;
    inst->compileGeometry(&renderer(), &tm, &time, 1);
    EXPECT_EQ(collector().getTriangles().size(), 2u);
    EXPECT_TRUE(environment.server.getTriangles().empty());
    EXPECT_EQ(environment.reports, 0);
    renderer().sequence.removeInterface(&environment);
}

// Follows one hit from the ray to the material: first the geometric record, then the interfaces
// reached through the shade data, then shading, and last the object-space answers of the shade
// instance. The mesh is moved by 10 in x, so world and object coordinates cannot be confused.
TEST_F(MeshScene, RayHitIsShadedThroughShadeData) {
    host.frameBegin(0.0);
    WideRegistrar registrar;
    // The attribute string and the registrar both come back later: the string through
    // getUserAttribute, and the registrar's handle in the hit record and again when the geometry
    // is cleared.
    QuilStaticGeometry* inst = place(TraceTransform(1), "tag=hero;lod=2", &registrar);
    const TraceTransform tm = translation(10, 0, 0);
    const double time = 0.0;
    inst->compileGeometry(&renderer(), &tm, &time, 1);

    IntersectionData hit;
    QuilContext rc;
    ASSERT_TRUE(shootDown(10.75, 0.25, 0.0f, hit, rc));  // lies in face 0 (corners 0, 1, 2)
    EXPECT_EQ(hit.faceIndex, 0);
    EXPECT_EQ(hit.registration, registrar.handle);
    EXPECT_EQ(hit.reserved, 0);
    EXPECT_DOUBLE_EQ(hit.distance, 5.0);
    EXPECT_EQ(hit.point, TracePoint(10.75, 0.25, 0.0));
    // The edges both start at corner 0 of the face: corner 1 minus corner 0 is (1, 0, 0) and
    // corner 2 minus corner 0 is (1, 1, 0). Their cross product is (0, 0, 1), the geometric normal
    // expected below.
    EXPECT_EQ(hit.p0, Vector(10, 0, 0));
    EXPECT_EQ(hit.edge1, Vector(1, 0, 0));
    EXPECT_EQ(hit.edge2, Vector(1, 1, 0));
    EXPECT_EQ(hit.geomNormal, Vector(0, 0, 1));
    EXPECT_GT(hit.normal.z, 0.0f);
    EXPECT_EQ(hit.shadeData, inst->getShadeData(rc));
    EXPECT_EQ(hit.shadeInstance, inst->getShadeInstance(rc));
    ASSERT_NE(hit.quilShadeData, nullptr);

    // The static_cast relies on the ID alone to name the real type, with nothing checked at run
    // time. An ID and the type it is cast to must be changed together.
    auto* mapped = static_cast<MappedSurface*>(rc.shadeData->getInterface(0x77780010));
    ASSERT_NE(mapped, nullptr);
    const Vector uvw = mapped->getUVW(rc, 1);
    EXPECT_NEAR(uvw.x, 0.75f, 1e-6f);
    EXPECT_NEAR(uvw.y, 0.25f, 1e-6f);
    auto* info = static_cast<SurfaceInfoInterface*>(rc.shadeData->getInterface(0x77790010));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getMaterialID(rc), 4);

    auto* defaults = static_cast<DefaultQuilShadeData*>(rc.shadeData->getInterface(0xFFFF0002));
    ASSERT_NE(defaults, nullptr);
    // This test does not pass 11 or 22 itself. They come from the fixture's place(), so a change
    // there has to be matched here.
    EXPECT_EQ(defaults->getNodeValue(0), 11);
    EXPECT_EQ(defaults->getMaterialValue(3), 30);
    EXPECT_EQ(defaults->getPrimaryVisibility(0), 1);
    EXPECT_EQ(defaults->getSecondNodeValue(0), 22);
    EXPECT_EQ(defaults->getNodeValueOf(0), 11);
    EXPECT_STREQ(defaults->getUserAttribute("tag"), "hero");
    // An attribute that is not in the string gives a null pointer, not an empty string, so callers
    // have to test for it.
    EXPECT_EQ(defaults->getUserAttribute("none"), nullptr);
    auto* lightList = static_cast<LightListInterface*>(rc.shadeData->getInterface(0x7792B1E4));
    ASSERT_NE(lightList, nullptr);
    EXPECT_EQ(lightList->getLightList(), &lights);

    auto* shadeable = static_cast<Shadeable*>(hit.shadeData);
    shadeable->shade(rc);
    EXPECT_EQ(material.shaded, 1);

    auto* object = static_cast<ObjectShadeInstance*>(rc.shadeInstance->getInterface(0x77915061));
    ASSERT_NE(object, nullptr);
    // The world hit (10.75, 0.25, 0) minus the translation of 10 gives the object point (0.75,
    // 0.25, 0). With a single sample there is no motion, so the velocity is zero.
    EXPECT_EQ(object->getObjectPoint(rc), Vector(0.75f, 0.25f, 0.0f));
    EXPECT_EQ(object->getVelocity(rc), Vector());

    EXPECT_EQ(inst->clearGeometry(&renderer()), 7);
    // Clearing the geometry hands the same handle back to the registrar, which pairs the
    // registration made for this instance.
    EXPECT_EQ(registrar.unregistered, registrar.handle);
}

TEST_F(MeshScene, InterfaceLookupTable) {
    host.frameBegin(0.0);
    QuilStaticGeometry* inst = place();
    const TraceTransform tm(1);
    const double time = 0.0;
    inst->compileGeometry(&renderer(), &tm, &time, 1);
    QuilContext rc;
    PluginBase* data = inst->getShadeData(rc);
    PluginBase* placement = inst->getShadeInstance(rc);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(placement, nullptr);

    // Each row gives an object, an ID, whether it must answer, and the expected interface name. A
    // null name on an answering row means that the interface must itself report a null name. Rows
    // that must not answer matter too: they keep the IDs of shade data, placement and instance
    // apart.
    const struct {
        PluginBase* object;
        InterfaceID id;
        bool answers;
        const char* name;
    } cases[] = {
        {data, 0x77770020, false, nullptr},  // the node has no BSDF
        {data, 0x7792B1E4, true, "EXT_LIGHT_LIST"},
        {data, 0xFFFF0002, true, nullptr},
        {data, 0x77780010, true, "EXT_MAPPED_SURFACE"},
        {data, 0x77790010, true, "EXT_SURFACE_INFO"},
        {data, 0x77A104B3, true, "EXT_CHAMFERED_EDGES"},
        {data, 0x77CF40A1, true, "EXT_NORMAL_DERIVATIVES"},
        {data, 0x77915061, false, nullptr},
        {placement, 0xFFFF0001, true, nullptr},
        {placement, 0x77915061, true, nullptr},
        {placement, 0x77A1300C, false, nullptr},  // no reference mesh
        {placement, 0x77780010, false, nullptr},
        {inst, 0x2007070102ULL, true, "EXT_INVERT_MAPPING"},
        {inst, 0xBAD7832AA902ULL, true, "EXT_QUERY_SHADA_DATA"},
        {inst, 0x7070102, false, nullptr},
    };
    for (const auto& c : cases) {
        PluginInterface* iface = c.object->getInterface(c.id);
        EXPECT_EQ(iface != nullptr, c.answers) << std::hex << c.id;
        // The expectation above does not stop the test, so a null interface has to be skipped here
        // before it is used, whether null was expected or not.
        if (!iface) continue;
        EXPECT_EQ(iface->getInterfaceID(), c.id);
        if (c.name)
            EXPECT_STREQ(iface->getInterfaceName(), c.name);
        else
            EXPECT_EQ(iface->getInterfaceName(), nullptr);
    }
    // For this ID the instance hands out the material object itself, not a wrapper, which is why
    // raw addresses are compared.
    EXPECT_EQ(static_cast<void*>(inst->getInterface(0xBAD7832AA903ULL)), static_cast<void*>(&material));
    auto* surfaceInfo = static_cast<SurfaceInfoInterface*>(data->getInterface(0x77790010));
    // Unlike the mesh's own interface, the surface info of the shade data names no owning plugin,
    // so a caller must be ready for null here.
    EXPECT_EQ(surfaceInfo->getPlugin(), nullptr);
}

TEST_F(MeshScene, MirroredNodeNegatesGeometricNormal) {
    host.frameBegin(0.0);
    QuilStaticGeometry* inst = place();
    const TraceTransform mirror(Matrix(Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), TracePoint());
    const double time = 0.0;
    inst->compileGeometry(&renderer(), &mirror, &time, 1);
    IntersectionData hit;
    QuilContext rc;
    // The mirror negates x, so world x = -0.75 is object x = 0.75, again inside face 0.
    ASSERT_TRUE(shootDown(-0.75, 0.25, 0.0f, hit, rc));
    // The collected triangle's own normal is -z after mirroring; the record turns it back.
    EXPECT_EQ(cross(hit.edge1, hit.edge2), Vector(0, 0, -1));
    // After mirroring, the edges are (-1, 0, 0) and (-1, 1, 0), whose cross product is (0, 0, -1).
    // The recorded geometric normal therefore cannot be rebuilt from the edges alone; it also
    // depends on the handedness of the transform.
    EXPECT_EQ(hit.geomNormal, Vector(0, 0, 1));
    EXPECT_GT(hit.normal.z, 0.0f);  // the normal matrix is negated as well
}

TEST_F(MeshScene, SingularTransformIsNeverHit) {
    host.frameBegin(0.0);
    QuilStaticGeometry* inst = place();
    // The middle vector is zero, so the square collapses onto the line y = 0 and the matrix has no
    // inverse. The ray below is aimed at exactly that line.
    const TraceTransform flat(Matrix(Vector(1, 0, 0), Vector(0, 0, 0), Vector(0, 0, 1)), TracePoint());
    const double time = 0.0;
    inst->compileGeometry(&renderer(), &flat, &time, 1);
    IntersectionData hit;
    QuilContext rc;
    EXPECT_FALSE(shootDown(0.5, 0.0, 0.0f, hit, rc));
    // One compile and one ray must leave exactly one message about the singular transform in the
    // log.
    int singularLines = 0;
    for (const auto& m : renderer().log.getMessages())
        if (m.text.find("Singular object transform") != std::string::npos) ++singularLines;
    EXPECT_EQ(singularLines, 1);
}

TEST_F(MeshScene, MovingHitBlendsAndShadeDataFollowTime) {
    host.frameBegin(0.0);
    QuilStaticGeometry* inst = place();
    const TraceTransform tms[4] = {translation(0, 0, 0), translation(1, 0, 0), translation(2, 0, 0),
                                   translation(3, 0, 0)};
    // The times start at 10 and span 3 seconds, so absolute time and the normalised ray time
    // differ clearly. Absolute 11.5 is (11.5 - 10) / 3 = 0.5 for a ray.
    const double times[4] = {10.0, 11.0, 12.0, 13.0};
    inst->compileGeometry(&renderer(), tms, times, 4);

    auto* query = static_cast<QueryShadeDataInterface*>(inst->getInterface(0xBAD7832AA902ULL));
    ASSERT_NE(query, nullptr);
    // Absolute times: each interval answers for its own part of the frame.
    const struct {
        double t;
        int interval;
    } atTime[] = {{10.0, 0}, {10.9, 0}, {11.0, 1}, {11.5, 1}, {12.0, 2}, {13.0, 2}, {9.0, 0}, {14.0, 2}};
    // Asks for the shade data twice, by absolute time through the query interface and by
    // normalised time through the context, and expects the same object. Times outside the samples
    // are clamped: 9.0 acts as the first sample and 14.0 as the last.
    for (const auto& c : atTime) {
        auto* sd = dynamic_cast<PluginBase*>(query->getShadeDataAtTime(c.t));
        QuilContext rc;
        rc.motionTime = (c.t - 10.0) / 3.0;
        if (c.t < 10.0) rc.motionTime = 0.0;
        if (c.t > 13.0) rc.motionTime = 1.0;
        // The two calls return different base types, so the test compares the one interface that
        // both answer instead of the pointers themselves.
        EXPECT_EQ(sd->getInterface(0xFFFF0002), inst->getShadeData(rc)->getInterface(0xFFFF0002)) << c.t;
    }
    // Normalised ray time 0.5 lies in the middle interval: the hit is in world x [1.5, 2.5].
    IntersectionData hit;
    QuilContext rc;
    ASSERT_TRUE(shootDown(2.25, 0.25, 0.5f, hit, rc));
    EXPECT_EQ(hit.faceIndex, 0);
    // Half-way through the middle interval the offset is the mean of 1 and 2, so corner 0 lies at
    // x = 1.5. The hit at world x = 2.25 is then object x = 0.75, as checked below.
    EXPECT_EQ(hit.p0, Vector(1.5f, 0, 0));
    EXPECT_EQ(hit.shadeInstance, inst->getShadeInstance(rc));
    EXPECT_EQ(hit.shadeData, inst->getShadeData(rc));
    EXPECT_EQ(hit.shadeData, static_cast<PluginBase*>(static_cast<Shadeable*>(
                                 dynamic_cast<Shadeable*>(query->getShadeDataAtTime(11.5)))));
    auto* object = static_cast<ObjectShadeInstance*>(rc.shadeInstance->getInterface(0x77915061));
    const Vector p = object->getObjectPoint(rc);
    EXPECT_NEAR(p.x, 0.75f, 1e-6f);
    EXPECT_NEAR(p.y, 0.25f, 1e-6f);
    // One unit per second of sample time over a one-second blur interval.
    const Vector v = object->getVelocity(rc);
    EXPECT_NEAR(v.x, 1.0f, 1e-6f);
    EXPECT_EQ(v.y, 0.0f);
}

// An exact sample time t(j), j <= n - 2, belongs to interval j, for times whose scaled
// position rounds either way and for unevenly spaced samples; the normalised ray time of a
// sample does the same for the shade data and shade instance of a hit, copied or on demand.
TEST_F(MeshScene, SampleTimesMapToTheIntervalTheyStart) {
    // The third set shows why the interval has to be searched for among the samples. In {0.1,
    // 0.15, 0.4, 0.7} the sample 0.15 normalises to 0.05 / 0.6, about 0.083. Scaled by three
    // intervals that is 0.25, which would pick interval 0, although 0.15 starts interval 1.
    const std::vector<std::vector<double>> timeSets = {{0.1, 0.2, 0.3, 0.4}, {0.3, 0.6, 0.9}, {0.1, 0.15, 0.4, 0.7}};
    for (bool dynamic : {false, true}) {
        host.setParam(mesh, "dynamic_geometry", ParamItem::fromBool(dynamic));
        host.frameBegin(0.0);
        for (const std::vector<double>& times : timeSets) {
            const int n = int(times.size());
            QuilStaticGeometry* inst = place();
            // The transforms are identical, so nothing in the motion tells the intervals apart.
            // The test compares only which shade objects are returned.
            const std::vector<TraceTransform> tms(size_t(n), TraceTransform(1));
            inst->compileGeometry(&renderer(), tms.data(), times.data(), n);
            auto* query = static_cast<QueryShadeDataInterface*>(inst->getInterface(0xBAD7832AA902ULL));
            const double span = times[size_t(n - 1)] - times[0];
            auto normalised = [&](double t) { return (t - times[0]) / span; };
            for (int j = 0; j + 1 < n; ++j) {
                const double t = times[size_t(j)];
                // The midpoint lies well inside interval j, where rounding cannot move it across a
                // border. Its answer serves as the reference for the sample time itself.
                const double mid = 0.5 * (t + times[size_t(j + 1)]);
                SCOPED_TRACE(testing::Message() << "dynamic " << dynamic << ", n " << n << ", t " << t);
                EXPECT_EQ(query->getShadeDataAtTime(t), query->getShadeDataAtTime(mid));
                QuilContext atSample, inside;
                atSample.motionTime = normalised(t);
                inside.motionTime = normalised(mid);
                EXPECT_EQ(inst->getShadeData(atSample), inst->getShadeData(inside));
                EXPECT_EQ(inst->getShadeInstance(atSample), inst->getShadeInstance(inside));
                // Two null pointers would also compare equal, so the answer must exist for the
                // checks above to mean anything.
                ASSERT_NE(inst->getShadeInstance(inside), nullptr);
            }
            // The last sample time stays in the last interval.
            EXPECT_EQ(query->getShadeDataAtTime(times.back()), query->getShadeDataAtTime(times[size_t(n - 2)]));
            inst->clearGeometry(&renderer());
        }
    }
}

// The shade instance the instance answers for a ray time is the one its hits carry, for copied
// and on-demand ("dynamic_geometry") triangles, static and moving.
TEST_F(MeshScene, ShadeInstanceAgreesWithTheHits) {
    const TraceTransform tms[3] = {TraceTransform(1), TraceTransform(1), TraceTransform(1)};
    const double times[3] = {0.0, 0.25, 1.0};
    for (bool dynamic : {false, true}) {
        host.setParam(mesh, "dynamic_geometry", ParamItem::fromBool(dynamic));
        host.frameBegin(0.0);
        // One sample uses only the first entry of the arrays and gives a static compile; three
        // samples give a moving one with a border at 0.25. The sample times already run from 0 to
        // 1, so they equal the normalised ray times.
        for (int n : {1, 3}) {
            for (float time : {0.0f, 0.125f, 0.25f, 0.75f}) {
                if (n == 1 && time != 0.0f) continue;
                // The core's copied triangles of both intervals take a ray at their shared
                // sample time (its first find wins); on-demand intervals are half-open.
                if (!dynamic && time == 0.25f) continue;
                SCOPED_TRACE(testing::Message() << "dynamic " << dynamic << ", samples " << n << ", time " << time);
                QuilStaticGeometry* inst = place();
                inst->compileGeometry(&renderer(), tms, times, n);
                IntersectionData hit;
                QuilContext rc;
                ASSERT_TRUE(shootDown(0.75, 0.25, time, hit, rc));
                ASSERT_NE(hit.shadeInstance, nullptr);
                EXPECT_EQ(inst->getShadeInstance(rc), hit.shadeInstance);
                EXPECT_EQ(inst->getShadeData(rc), hit.shadeData);
                inst->clearGeometry(&renderer());
                // Emptied along with the instance, so that triangles of an earlier round cannot
                // take the next ray and report another instance's shade data.
                collector().reset();
            }
        }
    }
}

// The shade data answer the face's three edge-visibility bits, not the rest of its word.
TEST_F(MeshScene, ShadeDataEdgeVisibilityIsTheFacesThreeBits) {
    // Each face takes three bits, the lowest for face 0. The word is 5 + 6 * 8 = 53: its low three
    // bits give 5 for face 0, and 53 shifted right by three gives 6 for face 1.
    host.setParam(mesh, "edge_visibility", ParamItem::intList({5 | 6 << 3}));
    host.frameBegin(0.0);
    QuilStaticGeometry* inst = place();
    const TraceTransform tm(1);
    const double time = 0.0;
    inst->compileGeometry(&renderer(), &tm, &time, 1);
    IntersectionData hit;
    QuilContext rc;
    ASSERT_TRUE(shootDown(0.75, 0.25, 0.0f, hit, rc));
    auto* info = static_cast<SurfaceInfoInterface*>(rc.shadeData->getInterface(0x77790010));
    ASSERT_NE(info, nullptr);
    rc.faceIndex = 0;
    EXPECT_EQ(info->getEdgeVisibility(rc), 5);
    // Changing the face index in the context is enough to ask about the other face, with no second
    // ray.
    rc.faceIndex = 1;
    EXPECT_EQ(info->getEdgeVisibility(rc), 6);
}

// A mesh light compiles the shade data first; the geometry compile that follows with the same
// count keeps them and the sample tables and only adds the generators.
TEST_F(MeshScene, ShadeDataCompiledAheadAreKept) {
    host.frameBegin(0.0);
    auto* inst = static_cast<BaseMeshInstance*>(place());
    auto* query = static_cast<QueryShadeDataInterface*>(inst->getInterface(0xBAD7832AA902ULL));
    const TraceTransform tms[2] = {TraceTransform(1), translation(1, 0, 0)};
    const double times[2] = {0.0, 1.0};
    query->compileShadeData(&renderer(), tms, times, 2);
    QuilShadeData* data = query->getShadeDataAtTime(0.5);
    // The table and mesh pointers are kept from before the later compiles, so that a rebuilt table
    // or a newly fetched mesh shows up as a changed address.
    const TraceTransform* tables = inst->sampleTransforms;
    MeshInfo* sampleMesh = inst->sampleMeshes[0];
    EXPECT_TRUE(collector().getTriangles().empty());

    // A second compile with the same samples must change nothing. If it took the mesh again, the
    // reference count checked below would be higher than 1.
    query->compileShadeData(&renderer(), tms, times, 2);
    inst->compileGeometry(&renderer(), tms, times, 2);
    EXPECT_EQ(query->getShadeDataAtTime(0.5), data);
    EXPECT_EQ(inst->sampleTransforms, tables);
    EXPECT_EQ(inst->sampleMeshes[0], sampleMesh);
    EXPECT_EQ(static_cast<MeshInfoTime*>(sampleMesh)->refCount, 1);  // taken once, not once per compile
    EXPECT_EQ(collector().getTriangles().size(), 2u);
}

TEST_F(MeshScene, MeshesAreSharedByTime) {
    auto* meshes = static_cast<MeshInfoInterface*>(mesh->getInterface(0xBAD7832AA901ULL));
    MeshInfo* a = meshes->getMeshInfo(1.0);
    // A difference of 5e-7 still finds the same mesh, while 1e-5 gives a new one. Each successful
    // request counts as a reference, so a and b together make 2 and need two releases.
    MeshInfo* b = meshes->getMeshInfo(1.0 + 5e-7);
    MeshInfo* c = meshes->getMeshInfo(1.0 + 1e-5);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(static_cast<MeshInfoTime*>(a)->refCount, 2);
    meshes->releaseMeshInfo(b);
    EXPECT_EQ(static_cast<MeshInfoTime*>(a)->refCount, 1);
    meshes->releaseMeshInfo(a);
    meshes->releaseMeshInfo(c);
    // Both references to the first mesh were released above, so this request starts again with a
    // count of 1. The old pointer a is not used from here on.
    MeshInfo* again = meshes->getMeshInfo(1.0);
    EXPECT_EQ(static_cast<MeshInfoTime*>(again)->refCount, 1);
    meshes->releaseMeshInfo(again);
}

TEST_F(MeshScene, InstancesAtSameTimesShareOneMesh) {
    host.frameBegin(0.0);
    QuilStaticGeometry* first = place();
    QuilStaticGeometry* second = place(translation(0, 0, 1));
    const TraceTransform tm(1);
    const double time = 0.5;
    first->compileGeometry(&renderer(), &tm, &time, 1);
    second->compileGeometry(&renderer(), &tm, &time, 1);
    auto* meshes = static_cast<MeshInfoInterface*>(mesh->getInterface(0xBAD7832AA901ULL));
    MeshInfo* shared = meshes->getMeshInfo(0.5);
    // One reference for each of the two instances and one for the request just above. After the
    // test gives its own back and the first instance is cleared, 1 is left, which keeps the mesh
    // alive for the check that follows.
    EXPECT_EQ(static_cast<MeshInfoTime*>(shared)->refCount, 3);
    meshes->releaseMeshInfo(shared);
    first->clearGeometry(&renderer());
    EXPECT_EQ(static_cast<MeshInfoTime*>(shared)->refCount, 1);
    second->clearGeometry(&renderer());
}

TEST_F(MeshScene, PrimaryVisibilityOffReachesShadeData) {
    host.setParam(mesh, "primary_visibility", ParamItem::fromBool(false));
    host.frameBegin(0.0);
    QuilStaticGeometry* inst = place();
    const TraceTransform tm(1);
    const double time = 0.0;
    inst->compileGeometry(&renderer(), &tm, &time, 1);
    QuilContext rc;
    auto* defaults = static_cast<DefaultQuilShadeData*>(inst->getShadeData(rc)->getInterface(0xFFFF0002));
    // The same call gives 1 in the ray-hit test, where the parameter keeps its default of true.
    EXPECT_EQ(defaults->getPrimaryVisibility(0), 0);
}

TEST_F(MeshScene, UpdateKeepsPointerSizedRegistration) {
    host.frameBegin(0.0);
    QuilStaticGeometry* inst = place();
    const TraceTransform tm(1);
    const double time = 0.0;
    inst->compileGeometry(&renderer(), &tm, &time, 1);
    RecordingMaterial other;
    // The expected handle is this object's address plus the size of a pointer, so the buffer is 16
    // bytes long to keep that address inside it. Being a real address, it would not survive
    // storage in an integer narrower than a pointer.
    alignas(8) static char registrationObject[16];
    inst->updateInstance(&other, nullptr, 1, registrationObject, nullptr, 2);
    EXPECT_EQ(collector().materialChanges, 1);
    IntersectionData hit;
    QuilContext rc;
    ASSERT_TRUE(shootDown(0.5, 0.25, 0.0f, hit, rc));
    EXPECT_EQ(hit.registration, reinterpret_cast<uintptr_t>(registrationObject) + sizeof(void*));
    static_cast<Shadeable*>(hit.shadeData)->shade(rc);
    // The triangles were compiled before the update, yet shading the hit must reach the new
    // material and no longer the old one. No new compile is needed.
    EXPECT_EQ(other.shaded, 1);
    EXPECT_EQ(material.shaded, 0);
}

TEST_F(MeshScene, InvertMappingFindsStaticSurfaceOnly) {
    host.frameBegin(0.0);
    QuilStaticGeometry* inst = place();
    const TraceTransform tms[2] = {TraceTransform(1), translation(1, 0, 0)};
    const double times[2] = {0.0, 1.0};
    inst->compileGeometry(&renderer(), tms, times, 2);
    auto* invert = static_cast<InvertMappingInterface*>(inst->getInterface(0x2007070102ULL));
    IntersectionData record;
    // The record is filled with stale values first, so that the zero and the null below prove a
    // failed lookup resets it instead of leaving it alone.
    record.hitID = 99;
    record.shadeData = &lights;
    EXPECT_EQ(invert->invertMapping(Vector(0.5f, 0.5f, 0), 1, record), 0);
    EXPECT_EQ(record.hitID, 0u);
    EXPECT_EQ(record.shadeData, nullptr);

    // A static compile finds the point and completes the record as a hit there would.
    inst->clearGeometry(&renderer());
    collector().reset();
    const TraceTransform moved = translation(2, 0, 0);
    const double time = 0.0;
    inst->compileGeometry(&renderer(), &moved, &time, 1);
    IntersectionData found;
    // The second coordinate is measured from the top of UV space: v = 0.25 is passed as 0.75.
    ASSERT_EQ(invert->invertMapping(Vector(0.75f, 0.75f, 0), 1, found), 1);
    // A real ray at the same surface point supplies the reference record. The mesh is moved by 2,
    // so object x = 0.75 is world x = 2.75.
    IntersectionData hit;
    QuilContext rc;
    ASSERT_TRUE(shootDown(2.75, 0.25, 0.0f, hit, rc));
    EXPECT_EQ(found.faceIndex, hit.faceIndex);
    EXPECT_EQ(found.hitID, hit.hitID);
    EXPECT_EQ(found.shadeData, hit.shadeData);
    EXPECT_EQ(found.shadeInstance, hit.shadeInstance);
    EXPECT_EQ(found.quilShadeData, hit.quilShadeData);
    EXPECT_EQ(found.registration, hit.registration);
    EXPECT_NEAR(found.point.x, 2.75, 1e-6);
    EXPECT_NEAR(found.point.y, 0.25, 1e-6);
    EXPECT_NEAR(found.point.z, 0.0, 1e-6);
}

TEST_F(MeshScene, SamplesOfDifferentTopologyAreNotPaired) {
    host.setParamKeys(mesh, "faces", {{0.0, ParamItem::intList({0, 1, 2, 0, 2, 3})}, {1.0, ParamItem::intList({0, 1, 2})}});
    host.frameBegin(0.0);
    auto* inst = static_cast<BaseMeshInstance*>(place());
    const TraceTransform tms[3] = {TraceTransform(1), TraceTransform(1), TraceTransform(1)};
    // The first two samples are 1e-7 apart, close enough to share one mesh, and both fall where
    // the mesh has two faces. The third sees the key with one face.
    const double times[3] = {0.0, 0.0000001, 1.0};
    inst->compileGeometry(&renderer(), tms, times, 3);
    ASSERT_EQ(inst->sampleCount, 3);
    EXPECT_EQ(inst->sampleMeshes[0], inst->sampleMeshes[1]);  // same time: one shared mesh
    EXPECT_NE(inst->sampleMeshes[1], inst->sampleMeshes[2]);
    EXPECT_EQ(inst->nextMeshes[0], inst->sampleMeshes[1]);
    EXPECT_EQ(inst->nextMeshes[1], inst->sampleMeshes[1]);  // two faces, then one: no pair
    // The last sample has no successor and is paired with itself, the same answer as for a sample
    // whose successor has different faces. Code that blends towards the next mesh then stays on
    // its own mesh.
    EXPECT_EQ(inst->nextMeshes[2], inst->sampleMeshes[2]);
    // Sample 2 has another face count than sample 0, so it cannot refer back to the first mesh and
    // stands for itself.
    EXPECT_EQ(inst->firstMeshes[2], inst->sampleMeshes[2]);
    EXPECT_EQ(inst->firstMeshes[1], inst->sampleMeshes[0]);
}

// Each mesh reports one object key through its geometry-generator interface, and every hit on
// it reports the same key through its default shade data; two meshes have different keys.
TEST_F(MeshScene, HitsReportTheObjectKeyOfTheirMesh) {
    Plugin* second = createSquare("second");
    ASSERT_NE(second, nullptr);
    host.frameBegin(0.0);
    QuilStaticGeometry* first = place();
    QuilStaticGeometry* other =
        source(second)->newInstance(&material, nullptr, 11, nullptr, &lights, TraceTransform(1), 22, nullptr, 1);
    ASSERT_NE(other, nullptr);
    const double time = 0.0;
    const TraceTransform here(1), there = translation(10, 0, 0);
    first->compileGeometry(&renderer(), &here, &time, 1);
    other->compileGeometry(&renderer(), &there, &time, 1);

    auto keyOf = [](Plugin* p) {
        auto* gen = static_cast<GeomGenInterface*>(p->getInterface(0x77790001));
        QuilContext rc;
        // A plugin without the interface gives -1. If both lacked it, the keys would be equal and
        // the comparison below would fail, so a missing interface cannot pass unnoticed.
        return gen ? gen->getObjectKey(rc) : -1;
    };
    EXPECT_TRUE(mesh->getPluginDesc()->supportsInterface(0x77790001));
    EXPECT_NE(keyOf(mesh), keyOf(second));
    const struct {
        double x;
        Plugin* owner;
    } hits[] = {{0.25, mesh}, {10.25, second}};
    for (const auto& h : hits) {
        IntersectionData hit;
        QuilContext rc;
        ASSERT_TRUE(shootDown(h.x, 0.5, 0.0f, hit, rc));
        auto* defaults = static_cast<DefaultQuilShadeData*>(rc.shadeData->getInterface(0xFFFF0002));
        ASSERT_NE(defaults, nullptr);
        EXPECT_EQ(defaults->getObjectKey(rc), keyOf(h.owner)) << h.x;
    }
    other->clearGeometry(&renderer());
    // This instance was made directly from the second mesh and not through place(), so the test
    // deletes it itself, through the same source that created it and after its geometry is
    // cleared.
    source(second)->deleteInstance(other);
}

}  // namespace
