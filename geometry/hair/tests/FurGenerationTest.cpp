// Fur generation and fur faces (the test's own copy of the plug-in classes): the random streams
// against an independent evaluation, straight default hairs, placement that does not depend on
// the hair count, gravity and bend, taper, density, hair counts per face and per area, the face
// and area lists, and fur faces (empty faces, repeated expansion, motion bases).
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "geometry/hair/FurRandom.h"
#include "geometry/hair/tests/FurScene.h"
#include "platform/os/DebugOutput.h"

using namespace furtest;

namespace {

// Face f of the primitive set up as at expansion (list position f).
StaticFurFace faceOf(HairyMeshPrimitive<0>& fur, int f) {
    StaticFurFace face;
    EXPECT_TRUE(fur.setUpFace(f, f, face));
    return face;
}

// The knot positions of every strand of an expanded face, by strand ID.
std::map<uint32_t, std::vector<Vector>> strandsOf(StaticFurFace& face, OnDemandRaycaster& raycaster) {
    face.generateChildren(&raycaster, 0);
    std::map<uint32_t, std::vector<Vector>> out;
    const int K = face.generator->getDefaultNumKnots();
    face.strands.forEach([&](StaticHairStrand& s) {
        out[s.primitiveId] = std::vector<Vector>(s.positions, s.positions + K);
    });
    return out;
}

void expectNear(const Vector& a, const Vector& b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

}  // namespace

// Values from an independent evaluation of the generator (Python, the same libm sin).
TEST(FurRandom, StreamsFollowTheirSeedsAndConstants) {
    struct Case {
        bool streamA;
        int hair, face;
        float values[3];
    } cases[] = {
        {true, 0, 0, {0.0009891996160149574f, 0.29213330149650574f, 0.8008663654327393f}},
        {false, 3, 1, {0.6716399788856506f, 0.3352203965187073f, 0.673217236995697f}},
        // h * 84903249 + f wraps to a negative 32-bit seed.
        {false, 40000, 7, {0.7134006023406982f, 0.15081322193145752f, 0.5547516345977783f}},
    };
    for (const Case& c : cases) {
        FurRandom r = c.streamA ? FurRandom::streamA(c.hair, c.face) : FurRandom::streamB(c.hair, c.face);
        for (float v : c.values) EXPECT_EQ(r.next(), v);
    }
}

TEST(FurGeneration, RootCoordinatesComeFromStreamA) {
    FurScene scene(false);
    scene.square();
    scene.begin();
    HairyMeshPrimitive<0>* fur = scene.staticFur();
    ASSERT_NE(fur, nullptr);
    // Hair 3 of face 1: u1, u2 of stream A (an independent evaluation).
    const float u1 = 0.1647699475288391f, u2 = 0.9412955045700073f;
    const float b2 = 1.0f - std::sqrt(u2), b1 = u1 * (1.0f - b2);
    Vector bary;
    fur->getRootCoords(bary, 1 + fur->firstFaceId, 3);
    EXPECT_EQ(bary, Vector((1.0f - b2) - b1, b1, b2));
}

TEST(FurGeneration, DefaultHairsAreStraightAlongTheNormal) {
    FurScene scene(false);
    scene.square();
    scene.set("hair_knots", ParamItem::fromInt(5));
    scene.set("length_base", ParamItem::fromFloat(2.0f));
    scene.begin();
    HairyMeshPrimitive<0>* fur = scene.staticFur();
    ASSERT_NE(fur, nullptr);
    for (int f = 0; f < 2; ++f) {
        StaticFurFace face = faceOf(*fur, f);
        EXPECT_EQ(face.hairCount, 10);
        for (int h = 0; h < face.hairCount; ++h) {
            const Hair hair = hairOf(*fur, f, h, face.corners, face.cornerNormals);
            ASSERT_TRUE(hair.exists);
            Vector bary;
            fur->getRootCoords(bary, f + fur->firstFaceId, h);
            const Vector root = face.corners[0] * bary.x + face.corners[1] * bary.y + face.corners[2] * bary.z;
            for (int k = 0; k < 5; ++k) expectNear(hair.P[size_t(k)], root + Vector(0, 0, 0.5f * float(k)), 1e-5f);
            // Constant width: the base thickness.
            EXPECT_NEAR(hair.S[0].length(), 0.01f, 1e-6);
            EXPECT_NEAR(hair.S[4].length(), 0.01f, 1e-6);
        }
    }
}

// A plain number on a float-texture parameter is a constant texture: length_tex 0.5 halves every
// hair; unset, the texture is absent and the factor is 1.
TEST(FurGeneration, PlainNumberOnALengthTextureScalesTheHairs) {
    for (const float factor : {0.5f, 1.0f}) {
        FurScene scene(false);
        scene.square();
        scene.set("hair_knots", ParamItem::fromInt(3));
        scene.set("length_base", ParamItem::fromFloat(2.0f));
        if (factor != 1.0f) scene.set("length_tex", ParamItem::fromFloat(factor));
        scene.begin();
        HairyMeshPrimitive<0>* fur = scene.staticFur();
        ASSERT_NE(fur, nullptr);
        StaticFurFace face = faceOf(*fur, 0);
        const Hair hair = hairOf(*fur, 0, 0, face.corners, face.cornerNormals);
        ASSERT_TRUE(hair.exists);
        // Three knots over the length: the last stands 2 x factor above the root.
        EXPECT_NEAR(hair.P[2].z - hair.P[0].z, 2.0f * factor, 1e-5f) << factor;
    }
}

TEST(FurGeneration, GravityBendAndTaper) {
    FurScene scene(false);
    scene.square();
    scene.set("hair_knots", ParamItem::fromInt(8));
    scene.set("length_base", ParamItem::fromFloat(7.0f));
    scene.begin();
    HairyMeshPrimitive<0>* fur = scene.staticFur();
    ASSERT_NE(fur, nullptr);
    GeomHairPlugin* plugin = scene.plugin();
    StaticFurFace face = faceOf(*fur, 0);
    const Hair straight = hairOf(*fur, 0, 2, face.corners, face.cornerNormals);

    // Without bend, gravity has no effect.
    plugin->gravityBase = 1000.0f;
    const Hair heavy = hairOf(*fur, 0, 2, face.corners, face.cornerNormals);
    EXPECT_EQ(heavy.P, straight.P);

    // Bend 1: each step adds G / (K - 1) plus (bend direction - normal), here 0, before normalising.
    plugin->gravityBase = 10.0f;
    plugin->bend = 1.0f;
    const Hair bent = hairOf(*fur, 0, 2, face.corners, face.cornerNormals);
    ASSERT_TRUE(bent.exists);
    double p[3] = {straight.P[0].x, straight.P[0].y, straight.P[0].z}, d[3] = {0, 0, 1};
    for (int k = 0; k < 8; ++k) {
        expectNear(bent.P[size_t(k)], Vector(float(p[0]), float(p[1]), float(p[2])), 2e-4f);
        d[1] += 10.0 / 7.0;
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (double& c : d) c /= length;
        for (int i = 0; i < 3; ++i) p[i] += d[i] * 7.0 / 7.0;
    }

    // Taper 1 narrows the hair linearly to 0.01 of its root width; 0.01 or less keeps it.
    plugin->bend = 0.0f;
    for (float taper : {0.005f, 1.0f}) {
        SCOPED_TRACE(taper);
        plugin->taper = taper;
        const Hair hair = hairOf(*fur, 0, 2, face.corners, face.cornerNormals);
        for (int k = 0; k < 8; ++k) {
            const float s = float(k) / 7.0f;
            const float expected = taper <= 0.01f ? 0.01f : 0.01f * ((1.0f - s) + s * 0.01f);
            EXPECT_NEAR(hair.S[size_t(k)].length(), expected, 1e-7);
            EXPECT_NEAR(hair.U[size_t(k)].length(), expected, 1e-7);
        }
    }
}

TEST(FurGeneration, PlacementDoesNotDependOnTheHairCount) {
    FurScene scene(false);
    scene.square();
    scene.begin();
    HairyMeshPrimitive<0>* fur = scene.staticFur();
    ASSERT_NE(fur, nullptr);
    StaticFurFace ten = faceOf(*fur, 0);
    scene.plugin()->perFace = 11;
    StaticFurFace eleven = faceOf(*fur, 0);
    EXPECT_EQ(eleven.hairCount, 11);
    OnDemandRaycaster raycaster;
    raycaster.reserveIds(1000);
    auto a = strandsOf(ten, raycaster);
    raycaster.reserveIds(1000 - 10);
    auto b = strandsOf(eleven, raycaster);
    ASSERT_EQ(a.size(), 10u);
    ASSERT_EQ(b.size(), 11u);
    for (int h = 0; h < 10; ++h) EXPECT_EQ(a[uint32_t(1000 + h)], b[uint32_t(2000 + h)]) << h;
    ten.freeChildren(&raycaster, 0);
    eleven.freeChildren(&raycaster, 0);
}

TEST(FurGeneration, DensityTextureKeepsItsShareOfHairs) {
    FurScene scene(false);
    scene.square();
    Plugin* density = scene.host.createPlugin("TexDispConstFloat");
    scene.host.setParam(density, "value", ParamItem::fromFloat(0.25f));
    scene.set("density_tex", ParamItem::fromPlugin(density));
    scene.set("perFace", ParamItem::fromInt(400));
    scene.begin();
    HairyMeshPrimitive<0>* fur = scene.staticFur();
    ASSERT_NE(fur, nullptr);
    StaticFurFace face = faceOf(*fur, 0);
    int kept = 0;
    for (int h = 0; h < face.hairCount; ++h) kept += hairOf(*fur, 0, h, face.corners, face.cornerNormals).exists;
    // 400 draws at p = 0.25: mean 100, standard deviation 8.7.
    EXPECT_GT(kept, 65);
    EXPECT_LT(kept, 135);
}

TEST(FurGeneration, HairCountsPerFaceAndPerArea) {
    FurScene scene(false);
    // Two triangles of areas 0.3 and 0.2.
    scene.mesh({{0, 0, 0}, {1, 0, 0}, {0, 0.6f, 0}, {5, 0, 0}, {6, 0, 0}, {5, 0.4f, 0}}, {0, 1, 2, 3, 4, 5});
    scene.set("distribution", ParamItem::fromInt(2));
    scene.begin();
    HairyMeshPrimitive<0>* fur = scene.staticFur();
    ASSERT_NE(fur, nullptr);
    EXPECT_EQ(faceOf(*fur, 0).hairCount, 4);
    EXPECT_EQ(faceOf(*fur, 1).hairCount, 3);

    GeomHairPlugin* plugin = scene.plugin();
    struct Case {
        int distribution, perFace;
        float perArea;
        int expected;
    } cases[] = {{0, -5, 10.0f, 0}, {0, 7, 10.0f, 7}, {1, 10, -3.0f, 0}, {1, 10, 1e30f, kMaxHairsPerFace}};
    for (const Case& c : cases) {
        plugin->distribution = c.distribution;
        plugin->perFace = c.perFace;
        plugin->perArea = c.perArea;
        EXPECT_EQ(faceOf(*fur, 0).hairCount, c.expected);
    }
}

TEST(FurGeneration, FaceAndAreaListsSelectFaces) {
    FurScene scene(false);
    scene.square();
    scene.set("faceList", ParamItem::intList({1, 7, -2, 0}));
    scene.set("areaList", ParamItem::floatList({0.3f, 9.0f, 9.0f, 0.2f}));
    scene.set("fixed_areas", ParamItem::fromInt(1));
    scene.set("distribution", ParamItem::fromInt(1));
    scene.begin();
    HairyMeshPrimitive<0>* fur = scene.staticFur();
    ASSERT_NE(fur, nullptr);
    std::vector<std::pair<int, int>> visited;
    fur->forEachHairyFace([&](int f, int position) { visited.push_back({f, position}); });
    EXPECT_EQ(visited, (std::vector<std::pair<int, int>>{{1, 0}, {0, 3}}));
    StaticFurFace face;
    ASSERT_TRUE(fur->setUpFace(1, 0, face));
    EXPECT_EQ(face.hairCount, 4);
    ASSERT_TRUE(fur->setUpFace(0, 3, face));
    EXPECT_EQ(face.hairCount, 3);

    // Expansion makes one fur face per listed valid face, and no slot for the others.
    OnDemandRaycaster& raycaster = scene.rayServer();
    EXPECT_EQ(fur->generateChildren(&raycaster, 0), 2 * int(sizeof(StaticFurFace)));
    EXPECT_EQ(fur->furFaceSlots, 2);
    EXPECT_EQ(fur->furFaceCount, 2);
    EXPECT_EQ(raycaster.childCount(fur), 2);
    fur->freeChildren(&raycaster, 0);
}

// Without any map channel the direction textures' frame comes from the normal alone:
// Tu = normalize(n.y, -n.x, 0), Tv = normalize(n x Tu), and x for Tu where the normal is along z.
// The direction is Tu (r - 0.5) + Tv (g - 0.5) + n b; values evaluated independently.
TEST(FurGeneration, DirectionFramesWithoutAMapChannelComeFromTheNormal) {
    FurScene scene(false);
    scene.mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}}, {0, 1, 2, 0, 1, 3}, true);
    scene.set("initial_direction_tex", ParamItem::fromColor(Color(0.9f, 0.2f, 0.4f)));
    scene.begin();
    HairyMeshPrimitive<0>* fur = scene.staticFur();
    ASSERT_NE(fur, nullptr);
    ASSERT_NE(scene.plugin()->initialDirectionTex, nullptr);
    const float a = std::sqrt(0.5f);
    struct Case {
        int face;
        Vector normal, expected;
    } cases[] = {
        {1, Vector(0, -a, a), Vector(-0.4f, -0.0707107f, 0.4949747f)},
        {0, Vector(0, 0, 1), Vector(0.4f, -0.3f, 0.4f)},
        {0, Vector(0, 0, -1), Vector(0.4f, 0.3f, -0.4f)},
    };
    const Vector bary(1.0f / 3, 1.0f / 3, 1.0f / 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.normal.z);
        Vector out;
        fur->mapInitialDirection(out, c.face, bary, Vector(0.3f, 0.3f, 0.0f), c.normal);
        expectNear(out, c.expected, 1e-6f);
    }
}

TEST(FurGeneration, FewerThanTwoKnotsGrowNoHair) {
    FurScene scene(false);
    scene.square();
    scene.set("hair_knots", ParamItem::fromInt(1));
    scene.begin();
    HairyMeshPrimitive<0>* fur = scene.staticFur();
    ASSERT_NE(fur, nullptr);
    EXPECT_TRUE(fur->bbox().isEmpty());
    int warnings = 0;
    for (const auto& m : scene.renderer().log.getMessages())
        warnings += m.text == "GeomHair \"fur\": hair_knots is 1, below 2; no hairs are grown";
    EXPECT_EQ(warnings, 1);
}

// Sizes no renderer could use are cut to the largest it can, said once to the debug output;
// an odd knot count still keeps every strand block aligned for the pool's free list.
TEST(FurGeneration, HugeSizesAreCutAndBlocksStayAligned) {
    os::startDebugCapture();
    FurScene scene(false);
    scene.square();
    scene.set("hair_knots", ParamItem::fromInt(1000000));
    scene.set("hair_sides", ParamItem::fromInt(70000));
    scene.set("perFace", ParamItem::fromInt(1000000));
    scene.begin();
    HairyMeshPrimitive<0>* fur = scene.staticFur();
    ASSERT_NE(fur, nullptr);
    EXPECT_EQ(fur->getDefaultNumKnots(), 256);
    EXPECT_EQ(fur->getNumSides(), 256);
    EXPECT_EQ(faceOf(*fur, 0).hairCount, 65536);
    scene.host.frameEnd();
    scene.host.frameBegin(0.0);
    EXPECT_EQ(os::stopDebugCapture(),
              "GeomHair \"fur\": hair_knots 1000000, hair_sides 70000, perFace 1000000 cut to at most 256, 256 "
              "and 65536\n");

    FurScene odd(false);
    odd.square();
    odd.set("hair_knots", ParamItem::fromInt(7));
    odd.begin();
    ASSERT_NE(odd.staticFur(), nullptr);
    EXPECT_EQ(odd.staticFur()->strandData.getElementSize(), 256u);  // 7 x 36 bytes, rounded to 8
}

TEST(FurFaces, EmptyFacesRepeatedExpansionAndPadding) {
    FurScene scene(false);
    scene.square();
    scene.set("length_base", ParamItem::fromFloat(1.0f));
    scene.begin();
    HairyMeshPrimitive<0>* fur = scene.staticFur();
    ASSERT_NE(fur, nullptr);
    OnDemandRaycaster raycaster;

    // Expand, free, expand: the same strand IDs and knot data.
    StaticFurFace face = faceOf(*fur, 0);
    const auto first = strandsOf(face, raycaster);
    EXPECT_EQ(first.size(), 10u);
    face.freeChildren(&raycaster, 0);
    EXPECT_EQ(face.strands.count, 0);
    EXPECT_EQ(strandsOf(face, raycaster), first);
    face.freeChildren(&raycaster, 0);

    // Defaults: the box is the knots padded by the base thickness.
    StaticBox box = face.bbox();
    StaticBox knots;
    for (const auto& s : first)
        for (const Vector& p : s.second) knots.add(p);
    expectNear(box.pmin, knots.pmin - Vector(0.01f, 0.01f, 0.01f), 1e-6f);
    expectNear(box.pmax, knots.pmax + Vector(0.01f, 0.01f, 0.01f), 1e-6f);

    // Thicker hairs are padded by their own width.
    scene.plugin()->thicknessVar = 1.0f;
    scene.plugin()->thicknessBase = 0.2f;
    box = face.bbox();
    for (int h = 0; h < face.hairCount; ++h) {
        const Hair hair = hairOf(*fur, 0, h, face.corners, face.cornerNormals);
        for (size_t k = 0; k < hair.P.size(); ++k) {
            const float w = hair.S[k].length();
            EXPECT_LE(box.pmin.x, hair.P[k].x - w);
            EXPECT_GE(box.pmax.z, hair.P[k].z + w);
        }
    }

    // Every hair rejected: an empty box and no strand.
    scene.plugin()->lengthBase = 0.0f;
    EXPECT_TRUE(face.bbox().isEmpty());
    EXPECT_EQ(face.generateChildren(&raycaster, 0), 0);
    EXPECT_EQ(face.strands.count, 0);
    face.freeChildren(&raycaster, 0);
}

TEST(FurFaces, MovingBasesReproduceTheIntervalStart) {
    FurScene scene(false);
    scene.square();
    scene.set("length_base", ParamItem::fromFloat(1.0f));
    scene.begin();
    QuilStaticGeometry* inst = scene.compile({TraceTransform(1), TraceTransform(Matrix(1.0f), TracePoint(1, 0, 0)),
                                              TraceTransform(Matrix(1.0f), TracePoint(3, 0, 2))});
    GeomHairInstance* hair = static_cast<GeomHairInstance*>(inst);
    ASSERT_EQ(hair->primitives.movingCount, 2);
    HairyMeshPrimitive<1>& fur = *hair->primitives.movingPrimitives[1];
    EXPECT_EQ(fur.t0, 0.5f);
    EXPECT_EQ(fur.t1, 1.0f);
    MovingFurFace face;
    ASSERT_TRUE(fur.setUpFace(0, 0, face));
    OnDemandRaycaster raycaster;
    face.generateChildren(&raycaster, 0);
    ASSERT_EQ(face.strands.count, 10);
    face.strands.forEach([&](MovingHairStrand& s) {
        const int h = int(s.primitiveId) - face.firstStrandId;
        const Hair start = hairOf(fur, 0, h, face.corners, face.cornerNormals);
        const Hair end = hairOf(fur, 0, h, face.endCorners, face.endCornerNormals);
        for (size_t k = 0; k < start.P.size(); ++k) {
            expectNear(s.positions[k] + s.positionVelocities[k] * fur.t0, start.P[k], 1e-5f);
            expectNear(s.positions[k] + s.positionVelocities[k] * fur.t1, end.P[k], 1e-5f);
        }
    });
    const MovingBox box = face.bbox();
    EXPECT_EQ(box.t0, 0.5f);
    EXPECT_EQ(box.t1, 1.0f);
    EXPECT_NEAR(box.velocity.pmin.x, 4.0f, 1e-4);  // 2 in x over half a frame
    face.freeChildren(&raycaster, 0);
}
