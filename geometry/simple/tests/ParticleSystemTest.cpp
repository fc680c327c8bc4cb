// The particle system plug-in: library, listing, interface lookups, frame-begin corrections,
// visibility, settings and the sprite matrix.
#include <gtest/gtest.h>

#include "geometry/simple/tests/ParticleScene.h"
#include "textures/single/common/tests/OneTextureTestSupport.h"

namespace {

using namespace simpletest;

// The listing is compared as one whole string, so the order, type, default and help text of the
// parameters are all fixed here. Spacing counts too: "instanced.This" has to match character for
// character.
TEST(GeomParticleSystem, LibraryListingAndInterfaces) {
    expectGeometryLibrary({"GeomParticleInstance", "GeomParticleSystem", "Particle system plugin for Quil",
                           "GeomParticleSystem", 2007111901});
    EXPECT_EQ(descdumpListing("GeomParticleSystem"),
              "Parameters for plugin 'GeomParticleSystem'\n"
              "  mesh: plugin, The triangle mesh that will be instanced.This is used only for some of the particle "
              "render types.\n"
              "  render_type: integer = 7, 3 - multipoints; 4 - multistreak; 6 - points; 7 - Spheres; 8 - Sprites; "
              "9 - Streak.Everything else gives a warning and renders as spheres.\n"
              "  positions: vector, unlimited list, The positions of the particles.\n"
              "  velocities: vector, unlimited list, The velocities of the particles. This is in world units per "
              "frame.\n"
              "  ids: integer, unlimited list, The particle ids. Some particles may disappear so we need these when "
              "storing moving triangles in MovingParticleGeomGen.\n"
              "  radii: float, unlimited list, The particle radii when the particles are spheres.\n"
              "  acceleration_pp: color, unlimited list, Per-particle acceleration.\n"
              "  colors: color, unlimited list, Per-particle diffuse color.\n"
              "  emission_pp: color, unlimited list, Per-particle emission color.\n"
              "  user_color_pp_1: color, unlimited list, Corresponds to Maya's userVector1PP.\n"
              "  user_color_pp_2: color, unlimited list, Corresponds to Maya's userVector2PP.\n"
              "  user_color_pp_3: color, unlimited list, Corresponds to Maya's userVector3PP.\n"
              "  user_color_pp_4: color, unlimited list, Corresponds to Maya's userVector4PP.\n"
              "  user_color_pp_5: color, unlimited list, Corresponds to Maya's userVector5PP.\n"
              "  age_pp: float, unlimited list, Per-particle age.\n"
              "  lifespan_pp: float, unlimited list, Per-particle lifespan.\n"
              "  opacity_pp: float, unlimited list, Per-particle opacity.\n"
              "  user_float_pp_1: float, unlimited list, Corresponds to Maya's userScalar1PP.\n"
              "  user_float_pp_2: float, unlimited list, Corresponds to Maya's userScalar2PP.\n"
              "  user_float_pp_3: float, unlimited list, Corresponds to Maya's userScalar3PP.\n"
              "  user_float_pp_4: float, unlimited list, Corresponds to Maya's userScalar4PP.\n"
              "  user_float_pp_5: float, unlimited list, Corresponds to Maya's userScalar5PP.\n"
              "  sprite_size_x: float = 1, The width of sprite particles in world units.\n"
              "  sprite_size_y: float = 1, The height of sprite particles in world units.\n"
              "  sprite_twist: float = 0, The twist of sprite particles in degrees.\n"
              "  point_size: float = 1, The size of point and multipoint particles, in pixels.\n"
              "  multi_count: integer = 1, The number of particles generated for each input particle, when the "
              "render type is multipoints or multistreaks.\n"
              "  multi_radius: float = 0, The maximum distance between the original and a generated particle when "
              "the render type is multipoints or multistreaks.\n"
              "  line_width: float = 1, The width of streak particles, in pixels\n"
              "  tail_length: float = 1, The length of streak particles, in world units, the actual length depends "
              "on the particle velocity as well.\n"
              "  primary_visibility: bool = true, If off, shading an intersection with this mesh will not generate a "
              "gbuffer.\n");

    // The lookups run on a plug-in that has its render type but has not begun a frame, so the
    // interfaces must be available before frame begin.
    ParticleScene s(6);
    const struct {
        InterfaceID id;
        const char* name;
    } interfaces[] = {{0xBAD7832AA901ULL, "EXT_MESH_INFO"},
                      {0x77770003, "EXT_STATIC_GEOM_SOURCE"},
                      {0x7776FFFF, "EXT_QUIL_PLUGIN"}};
    // Each id must lead to an interface that reports the matching name. The null check is an
    // ASSERT because the next line calls through the pointer, and its message tells which
    // interface was not found.
    for (const auto& i : interfaces) {
        PluginInterface* found = PluginBase::getInterface(s.ps, i.id);
        ASSERT_NE(found, nullptr) << i.name;
        EXPECT_STREQ(found->getInterfaceName(), i.name);
    }
    // An id the plug-in does not answer gives null.
    EXPECT_EQ(PluginBase::getInterface(s.ps, 0x77780002), nullptr);
}

// Parameters go in, a frame begins, and the corrected type and copy count are read back. Types 7
// and 8 without a usable mesh become 6, with no warning. Type 5 warns once and is treated as 7, so
// it stays 7 with a triangle mesh and ends as 6 without one. A count of 5 survives for type 4 but
// becomes 1 for types 6 and 9; for type 3, counts of 0 and -2 are raised to 1.
TEST(GeomParticleSystem, FrameBeginCorrections) {
    // MeshWithoutInfo is a plug-in set as the mesh that is not a triangle mesh. A box plays that
    // part below and is expected to act like no mesh at all.
    enum Mesh { NoMesh, TriangleMesh, MeshWithoutInfo };
    struct Case {
        int type, multi;
        Mesh mesh;
        int expectedType, expectedMulti;
        size_t warnings;
    } cases[] = {
        {5, 1, TriangleMesh, 7, 1, 1},   {5, 1, NoMesh, 6, 1, 1},        {7, 1, NoMesh, 6, 1, 0},
        {8, 1, NoMesh, 6, 1, 0},         {8, 1, MeshWithoutInfo, 6, 1, 0}, {8, 1, TriangleMesh, 8, 1, 0},
        {3, 0, NoMesh, 3, 1, 0},         {3, -2, NoMesh, 3, 1, 0},       {6, 5, NoMesh, 6, 1, 0},
        {4, 5, NoMesh, 4, 5, 0},         {9, 5, NoMesh, 9, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", multi " << c.multi << ", mesh " << c.mesh);
        // A fresh scene per case keeps warnings from carrying over into the next case's count.
        ParticleScene s(c.type);
        s.set("multi_count", ParamItem::fromInt(c.multi));
        if (c.mesh == TriangleMesh) s.useMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
        if (c.mesh == MeshWithoutInfo) s.set("mesh", ParamItem::fromPlugin(s.create("GeomBox")));
        // Count and mesh have to be set before this call, because the corrections are made from
        // the values found at frame begin.
        s.begin();
        EXPECT_EQ(s.plugin()->getRenderType(), c.expectedType);
        EXPECT_EQ(s.plugin()->multi_count, c.expectedMulti);
        EXPECT_EQ(s.warnings().size(), c.warnings);
    }
}

// The message names the plug-in as an argument: format characters in the name stay text.
TEST(GeomParticleSystem, UnsupportedTypeIsReportedAtEveryFrameBegin) {
    // The base scene is used directly because ParticleScene fixes the plug-in's name to "ps", and
    // this test needs a name of its own.
    GeometryScene s({"GeomParticleInstance"});
    Plugin* ps = s.create("GeomParticleSystem", "dust%s%n");
    s.host.setParam(ps, "render_type", ParamItem::fromInt(1));
    // Two frames begin without the parameter being touched. The second must warn again, so
    // correcting the type in the first must not replace the value that the next frame begin reads.
    s.begin();
    s.begin();
    const std::string text = "Particle system dust%s%n render type is not supported. Using spheres instead.\n";
    EXPECT_EQ(s.warnings(), (std::vector<std::string>{text, text}));
}

// Types 3, 4, 6 and 9 give a ParticleDynamicInstance, type 7 a ParticleInstance. The instance is
// primary visible when both the plug-in's primary_visibility and the node's own flag are on; the
// second and third cases turn off one of them each and expect 0.
TEST(GeomParticleSystem, InstancesByRenderTypeAndVisibility) {
    struct Case {
        int type;
        bool primaryVisibility;
        int nodeVisible;
        bool dynamic;
        int visible;
    } cases[] = {
        {6, true, 1, true, 1}, {6, false, 1, true, 0}, {3, true, 0, true, 0},
        {9, true, 1, true, 1}, {4, true, 1, true, 1},  {7, true, 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ParticleScene s(c.type);
        s.set("primary_visibility", ParamItem::fromBool(c.primaryVisibility));
        // The type 7 case depends on this mesh: without one, frame begin would turn 7 into 6 and
        // the node would be a dynamic instance.
        s.useMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
        s.begin();
        QuilStaticGeometry* node = s.node(s.ps, {TraceTransform(1)}, c.nodeVisible);
        ASSERT_NE(node, nullptr);
        // The two casts are checked as opposites, so a node of neither class, or of both, fails.
        EXPECT_EQ(dynamic_cast<ParticleDynamicInstance*>(node) != nullptr, c.dynamic);
        EXPECT_EQ(dynamic_cast<ParticleInstance*>(node) != nullptr, !c.dynamic);
        EXPECT_EQ(static_cast<BaseInstance*>(node)->primaryVisible, c.visible);
    }
}

// An unset setting reads its default; one the parameter list does not have at all reads 1 (the
// twist 0), so a missing multi radius is 1 rather than the default 0.
struct PointSizeOnly : QuilParameterListDesc {
    // The default of 2 differs from the fallback of 1, which lets the test tell a value read from
    // this list from a missing one.
    PointSizeOnly() { addParamFloat("point_size", 2.0f, PARAM_SINGLE, "The size of points."); }
};

TEST(GeomParticleSystem, SettingsReadDefaultsAndMissingValuesAsOne) {
    ParticleScene s(6);
    s.begin();
    // Nothing has been set yet, so these are the listed defaults: 0 for multi_radius and 1 for
    // point_size.
    const ParticleSettings unset = s.plugin()->getParticleSettings(0.0);
    EXPECT_EQ(unset.multiRadius, 0.0f);
    EXPECT_EQ(unset.pointSize, 1.0f);
    s.set("multi_radius", ParamItem::fromFloat(0.25f));
    s.keys("point_size", ParamItem::fromFloat(2), ParamItem::fromFloat(4));
    // Halfway between the keys 2 at time 0 and 4 at time 1 the point size is interpolated: 2 + 0.5
    // * (4 - 2) = 3. The radius was set without keys and reads 0.25.
    const ParticleSettings set = s.plugin()->getParticleSettings(0.5);
    EXPECT_EQ(set.multiRadius, 0.25f);
    EXPECT_EQ(set.pointSize, 3.0f);

    static PointSizeOnly params;
    static UserPluginDesc<GeomParticleSystem> desc(1, "ParticlesWithPointSizeOnly", &params);
    // Built straight from a description whose list holds just point_size, so the other settings
    // have no parameter to read. No host or frame begin is involved.
    GeomParticleSystem reduced(&desc);
    const ParticleSettings missing = reduced.getParticleSettings(0.0);
    EXPECT_EQ(missing.multiRadius, 1.0f);
    EXPECT_EQ(missing.spriteWidth, 1.0f);
    EXPECT_EQ(missing.spriteHeight, 1.0f);
    EXPECT_EQ(missing.spriteTwist, 0.0f);
    EXPECT_EQ(missing.lineWidth, 1.0f);
    EXPECT_EQ(missing.tailLength, 1.0f);
    // This one is in the list, so its own default of 2 wins over the fallback.
    EXPECT_EQ(missing.pointSize, 2.0f);
}

// C . R . S: the camera's axes, the twist about the viewing axis, half the sprite's size.
TEST(GeomParticleSystem, SpriteMatrix) {
    // No mesh is set, so frame begin turns type 8 into 6; the sprite matrix is still computed from
    // the camera and the sprite settings.
    ParticleScene s(8);
    const Matrix camera(Vector(0, 1, 0), Vector(-1, 0, 0), Vector(0, 0, 1));  // turned 90 degrees about z
    // The camera's offset of 100 must not affect the result, which is compared with the matrix
    // part alone.
    s.renderer().frame.cameraToWorld = TraceTransform(camera, TracePoint(0, 0, 100));
    s.set("sprite_size_x", ParamItem::fromFloat(2));
    s.set("sprite_size_y", ParamItem::fromFloat(4));
    s.begin();
    // Sizes 2 and 4 are halved to scales 1 and 2, and the viewing axis keeps scale 1. The camera
    // matrix stands on the left, so the scaling acts along the sprite's own axes before the camera
    // turns them.
    const Matrix expected = camera * Matrix(Vector(1, 0, 0), Vector(0, 2, 0), Vector(0, 0, 1));
    EXPECT_EQ(s.plugin()->getSpriteMatrix(0.0f), expected);

    // A twist of 90 degrees: a = -pi/2, columns (0, 1, 0) and (-1, 0, 0) before scaling.
    s.set("sprite_twist", ParamItem::fromFloat(90));
    // No new frame begins after the twist is set, so this call must read the parameter itself
    // rather than a value kept from frame begin.
    const Matrix twisted = s.plugin()->getSpriteMatrix(0.0f);
    // Scaling by 1 and 2 leaves the first column at (0, 1, 0) and stretches the second from (-1,
    // 0, 0) to (-2, 0, 0).
    const Matrix expectedTwisted = camera * Matrix(Vector(0, 1, 0), Vector(-2, 0, 0), Vector(0, 0, 1));
    // A tolerance is needed because the cosine of a rounded pi/2 does not come out as exactly 0.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(twisted.f[c][r], expectedTwisted.f[c][r], 1e-6f);
}

}  // namespace
