// The spot light as the renderer uses it: cone, penumbra, drop-off, barn doors, decay regions,
// the cone it reports for culling, photons, the GPU record and its projection surface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "PointLightTestSupport.h"
#include "lights/point/spot/SpotLightSurface.h"
#include "maxcompat/lights/SpotConePlanes.h"

namespace {

using namespace pointlighttest;

// These rows follow pointLightRows() in the listing. Tests that leave the cone unset rely on the
// coneAngle default here: a full angle of 1, so light reaches 0.5 rad off the axis.
std::string spotRows() {
    return "  coneAngle: float = 1, The entire spot cone, in radians\n"
           "  penumbraAngle: float = 0, The penumbra region, in radians; positive is outside the spot cone; negative "
           "is inside\n"
           "  dropOff: float = 0, The dropOff attribute\n"
           "  falloffType: integer = 0, The type of transition in the penumbra region; 0 - linear; 1 - smooth cubic\n"
           "  decay: float = 2\n"
           "  barnDoor: bool = false, true to produce a barn door effect.\n"
           "  barnDoorLeft: float = 20, angle between the light direction and the left barn door\n"
           "  barnDoorRight: float = 20, angle between the light direction and the right barn door\n"
           "  barnDoorTop: float = 20, angle between the light direction and the top barn door\n"
           "  barnDoorBottom: float = 20, angle between the light direction and the bottom barn door\n"
           "  useDecayRegions: bool = false, True to use decay regions.\n"
           "  startDistance1: float = 1, Start of first decay region\n"
           "  endDistance1: float = 2, End of first decay region\n"
           "  startDistance2: float = 3, Start of second decay region\n"
           "  endDistance2: float = 6, End of second decay region\n"
           "  startDistance3: float = 8, Start of third decay region\n"
           "  endDistance3: float = 10, End of third decay region\n";
}

TEST(SpotLight, LibraryListsTheLight) {
    EXPECT_EQ(runDescdump("LightSpot"), "Parameters for plugin 'LightSpot'\n" + pointLightRows() + spotRows());
    LoadedLight spot("LightSpot", "LightSpot");
    ASSERT_TRUE(spot.loaded);
    ASSERT_NE(spot.light, nullptr);
    // Unlike the omni light, the spot light offers the accelerated interface, through which the
    // tests below read its cone and bounding planes.
    EXPECT_NE(spot.part<PluginInterface>(LightInterfaceIDs::AcceleratedLight), nullptr);
    EXPECT_NE(spot.part<PluginInterface>(LightInterfaceIDs::RTLight), nullptr);
}

// A spot at the origin shining down -Z, without decay unless a case sets it.
struct SpotCase {
    // Printed when a case fails, since the numbers alone do not tell which rule broke.
    const char* name;
    // Applied by configure() on top of the light's defaults.
    std::vector<std::pair<const char*, ParamItem>> params;
    // Positive angles lie towards +X, the side of the right barn door, and negative ones towards
    // the left.
    float theta;     // angle of the shading point off the beam axis, in the XZ plane
    float distance;  // from the light
    float expected;
};

void configure(LoadedLight& spot, const std::vector<std::pair<const char*, ParamItem>>& params) {
    // Decay is switched off first, so a case that lists its own decay overrides it. With the order
    // reversed, the "decay 2" case would lose its setting.
    spot.set("decay", ParamItem::fromFloat(0.0f));
    for (const auto& p : params)
        spot.set(p.first, p.second);
}

// The spot's light at angle theta off its axis in the light's XZ plane.
Color spotAt(LoadedLight& spot, float theta, float distance) {
    // Angle 0 gives (0, 0, -1), straight down the beam. The point is measured from the origin, so
    // the light must stand there unrotated. The surface faces back along -dir, which keeps the
    // cosine at 1.
    const Vector dir(std::sin(theta), 0.0f, -std::cos(theta));
    return spot.lightAt(TracePoint(dir * distance), -dir);
}

// Each case changes one feature of the beam and measures a point where that feature decides the
// result.
TEST(SpotLight, BeamShapeCases) {
    const float drop = 1.5853408e-7f;  // 0.5 sin(-1.57) + 0.5: drop-off 0 still takes this much
    auto f = ParamItem::fromFloat;
    auto i = ParamItem::fromInt;
    // The linear penumbra runs from 0.5 to 0.9, so 0.7 gives (0.9 - 0.7) / 0.4 = 0.5. The penumbra
    // of -2 is limited to -1, the full cone, so the axis gets (0.5 - 0) / 1 = 0.5; without the
    // limit it would be 0.25. Decay regions include their ends: 2 and 3 are lit, 2.5 between them
    // is dark. The doors at 0.3 are tested at 0.4, still inside the cone, so the darkness comes
    // from the doors.
    const SpotCase cases[] = {
        {"inside the cone", {}, 0.45f, 1.0f, 1.0f - drop},
        {"outside the cone", {}, 0.55f, 1.0f, 0.0f},
        {"negative penumbra clamped to the cone", {{"penumbraAngle", f(-2.0f)}}, 0.0f, 1.0f, 0.5f - drop},
        {"linear penumbra", {{"penumbraAngle", f(0.4f)}}, 0.7f, 1.0f, 0.4999998f},
        {"smooth penumbra", {{"penumbraAngle", f(0.4f)}, {"falloffType", i(1)}}, 0.7f, 1.0f, 0.5889184f},
        {"other falloff types are smooth", {{"penumbraAngle", f(0.4f)}, {"falloffType", i(2)}}, 0.7f, 1.0f, 0.5889184f},
        {"drop-off", {{"coneAngle", f(2.0f)}, {"dropOff", f(1.0f)}}, 0.3f, 1.0f, 0.9605701f},
        {"decay 2", {{"decay", f(2.0f)}}, 0.0f, 2.0f, 0.25f * (1.0f - drop)},
        {"between decay regions", {{"useDecayRegions", ParamItem::fromBool(true)}}, 0.0f, 2.5f, 0.0f},
        {"end of the first region", {{"useDecayRegions", ParamItem::fromBool(true)}}, 0.0f, 2.0f, 1.0f - drop},
        {"start of the second region", {{"useDecayRegions", ParamItem::fromBool(true)}}, 0.0f, 3.0f, 1.0f - drop},
        {"inside the barn doors",
         {{"barnDoor", ParamItem::fromBool(true)}, {"barnDoorLeft", f(0.3f)}, {"barnDoorRight", f(0.3f)}},
         0.2f, 1.0f, 1.0f - drop},
        {"past the right barn door",
         {{"barnDoor", ParamItem::fromBool(true)}, {"barnDoorLeft", f(0.3f)}, {"barnDoorRight", f(0.3f)}},
         0.4f, 1.0f, 0.0f},
        {"past the left barn door",
         {{"barnDoor", ParamItem::fromBool(true)}, {"barnDoorLeft", f(0.3f)}, {"barnDoorRight", f(0.3f)}},
         -0.4f, 1.0f, 0.0f},
    };
    for (const SpotCase& c : cases) {
        // A new light for every case keeps the parameters of one case from leaking into the next.
        LoadedLight spot("LightSpot", "LightSpot");
        configure(spot, c.params);
        spot.begin();
        EXPECT_NEAR(spotAt(spot, c.theta, c.distance).r, c.expected, 2e-6f) << c.name;
    }
}

TEST(SpotLight, BarnDoorsDarkenTheLocalYAxis) {
    LoadedLight spot("LightSpot", "LightSpot");
    // A full angle of 3.2 gives a half angle of 1.6, just over a quarter turn. The point on the Y
    // axis is therefore inside the cone, and its darkness has to come from the barn doors.
    configure(spot, {{"barnDoor", ParamItem::fromBool(true)}, {"coneAngle", ParamItem::fromFloat(3.2f)}});
    spot.begin();
    // This point lies exactly beside the light, at a depth of 0 along the beam. The comparison is
    // exact, so a NaN from a division by that depth would fail too.
    EXPECT_EQ(spot.lightAt(TracePoint(0.0, 1.0, 0.0), Vector(0.0f, -1.0f, 0.0f)).r, 0.0f);
    // One unit further down the beam the point is 45 degrees off the axis and lit, so the doors do
    // not darken the whole Y side.
    EXPECT_GT(spot.lightAt(TracePoint(0.0, 1.0, -1.0), Vector(0.0f, -1.0f, 1.0f)).r, 0.0f);
}

// Checks the cone at its upper limit, then that repeated frame starts give the same angle.
TEST(SpotLight, ConeForCullingAndFrameToFrame) {
    LoadedLight spot("LightSpot", "LightSpot");
    spot.place(Matrix(1.0f), Vector(1.0f, 2.0f, 3.0f));
    spot.set("coneAngle", ParamItem::fromFloat(3.0f));
    spot.set("penumbraAngle", ParamItem::fromFloat(1.0f));
    spot.begin();
    auto* accel = spot.part<AcceleratedSpotLightInterface>(LightInterfaceIDs::AcceleratedLight);
    ASSERT_NE(accel, nullptr);
    Vector apex, axis;
    float angle = 0.0f;
    accel->getSpotCone(apex, axis, angle);
    EXPECT_EQ(apex, Vector(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(axis, Vector(0.0f, 0.0f, 1.0f) * -1.0f);
    // The cone plus the penumbra on both sides would be 3 + 2 * 1 = 5 rad; the reported full angle
    // stops at pi, a half space.
    EXPECT_FLOAT_EQ(angle, 3.14159265f);
    // The planes come from the shared cone geometry: one across the axis for a half space.
    Table<LightPlane> planes(4);
    accel->getBoundingPlanes(planes);
    EXPECT_EQ(planes.count(), 1);
    bool culling = false;
    accel->enableCulling(&culling);
    // The flag goes in as false and must come back false: a cone as wide as a half space does not
    // turn culling on.
    EXPECT_FALSE(culling);
    // The apex is at z = 3 and the beam runs down -Z, so this point is behind the light and still
    // counts as inside.
    EXPECT_TRUE(accel->isInsideCone(Vector(0.0f, 0.0f, 100.0f)));

    // The half angle written at frame begin does not carry into the next frame.
    spot.set("coneAngle", ParamItem::fromFloat(1.0f));
    spot.set("penumbraAngle", ParamItem::fromFloat(0.0f));
    // If the frame start wrote the half angle back over the full one, the second pass would report
    // 0.5 instead of 1.
    for (int frame = 0; frame < 2; ++frame) {
        spot.host.frameBegin(double(frame));
        accel->getSpotCone(apex, axis, angle);
        EXPECT_FLOAT_EQ(angle, 1.0f);
        // The point is 0.45 rad off the axis, inside the half angle of 0.5. A cone halved once
        // more, to 0.25, would leave it dark, so shading is checked along with the reported angle.
        EXPECT_GT(spot.lightAt(TracePoint(1.0, 2.0 + std::sin(0.45), 3.0 - std::cos(0.45)),
                               Vector(0.0f, -std::sin(0.45f), std::cos(0.45f))).r, 0.0f);
    }
}

// The reported cone holds the penumbra: cone 1 and penumbra 0.2 light points 0.7 rad off the
// axis, so the full angle is 1.4.
TEST(SpotLight, CullingConeHoldsThePenumbra) {
    LoadedLight spot("LightSpot", "LightSpot");
    configure(spot, {{"penumbraAngle", ParamItem::fromFloat(0.2f)}});
    spot.begin();
    auto* accel = spot.part<AcceleratedSpotLightInterface>(LightInterfaceIDs::AcceleratedLight);
    Vector apex, axis;
    float angle = 0.0f;
    accel->getSpotCone(apex, axis, angle);
    // Both sides of the penumbra count: 1 + 2 * 0.2 = 1.4. A cone reported without it would let
    // culling discard points that still receive light.
    EXPECT_FLOAT_EQ(angle, 1.4f);
    const float lit = 0.65f;  // inside the penumbra
    // 0.65 lies between the cone's edge at 0.5 and the penumbra's end at 0.7. Shading and the
    // culling test have to agree that it is reached.
    EXPECT_GT(spotAt(spot, lit, 1.0f).r, 0.0f);
    EXPECT_TRUE(accel->isInsideCone(Vector(std::sin(lit), 0.0f, -std::cos(lit))));
}

// A zero cone with photometric units has no power to divide by: the intensity stays finite, in
// the shading and in the GPU record, and frame begin warns (the photometric base's rule).
TEST(SpotLight, ZeroConeWithPhotometricUnits) {
    LoadedLight spot("LightSpot", "LightSpot");
    // Units 1 means lumens, so the intensity is divided by the power over the cone, and that power
    // is 0 for a cone without extent.
    configure(spot, {{"coneAngle", ParamItem::fromFloat(0.0f)}, {"units", ParamItem::fromInt(1)},
                     {"intensity", ParamItem::fromFloat(10.0f)}});
    spot.begin();
    EXPECT_TRUE(std::isfinite(spotAt(spot, 0.0f, 1.0f).r));
    auto* gpu = spot.part<RTLightInterface>(LightInterfaceIDs::RTLight);
    RTLightRecord* record = gpu->getRTLightData();
    // Nine words are copied out of the longer spot record. The loop starts at 1 because word 0
    // holds the integer type and is not a float.
    float words[9];
    std::memcpy(words, record->data, sizeof words);
    for (int i = 1; i < 9; ++i) EXPECT_TRUE(std::isfinite(words[i])) << i;
    gpu->freeRTLightData(record);
    bool warned = false;
    for (const auto& m : spot.host.getLog().getMessages())
        warned = warned || m.text.find("[PhotoLight] The light has no emitting extent") == 0;
    EXPECT_TRUE(warned);
}

TEST(SpotLight, LumensSpreadOverTheConeAndPenumbra) {
    LoadedLight spot("LightSpot", "LightSpot");
    // With decay off and the point at distance 1 on the axis, the result is the converted
    // intensity itself, about 3.384. The 0.75 and 0.25 below are half of cone plus penumbra and
    // half of cone minus penumbra.
    configure(spot, {{"penumbraAngle", ParamItem::fromFloat(0.5f)}, {"units", ParamItem::fromInt(1)},
                     {"intensity", ParamItem::fromFloat(10.0f)}});
    spot.begin();
    // 10 lm over 2 pi^2 (1 - (cos(0.75) + cos(0.25)) / 2) = 2.9549468.
    EXPECT_NEAR(spotAt(spot, 0.0f, 1.0f).r, 10.0f / 2.9549468f, 2e-5f);
}

TEST(SpotLight, PhotonsIntoTheCone) {
    LoadedLight spot("LightSpot", "LightSpot");
    // Rotated a quarter turn about X: local -Z points along world +Y.
    spot.place(Matrix(Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f), Vector(0.0f, -1.0f, 0.0f)),
               Vector(0.0f, 0.0f, 5.0f));
    spot.set("color", ParamItem::fromColor(Color(2.0f, 1.0f, 1.0f)));
    spot.begin();
    // Two values are enough: height and angle. Without motion blur no third one is drawn for the
    // time.
    const float script[] = {0.5f, 0.25f};
    QuilContext sc;
    sc.rayFlags = 0x4000000;
    sc.dmcValues = script;
    sc.dmcCount = 2;
    spot.light->emitPhoton(sc, 1.0f);
    // z = 1 - u1 + u1 cos(0.5) at the angle pi / 2: along local Y and -Z, negated.
    const float z = 0.93879128f, r = std::sqrt(1.0f - z * z);
    // The photon starts at the light's position; the rotation affects its direction but not its
    // origin.
    EXPECT_EQ(sc.rayOrigin, TracePoint(0.0, 0.0, 5.0));
    EXPECT_NEAR(sc.rayDir.x, 0.0f, 1e-6f);
    EXPECT_NEAR(sc.rayDir.y, z, 1e-6f);
    EXPECT_NEAR(sc.rayDir.z, -r, 1e-6f);
    EXPECT_NEAR(sc.photonPower.r, 2.0f * 0.12241744f, 1e-6f);
    // The share of directions in the cone is 1 - cos(0.5) = 0.12241744, in the measure where a
    // whole sphere is 2. The power above is scaled by the same number: red 2 times a caustic
    // multiplier of 1 and a weight of 1.
    EXPECT_NEAR(sc.emissionSolidAngle, 0.12241744f, 1e-6f);
    EXPECT_EQ(sc.emissionWeight, 1.0f);
}

TEST(SpotLight, GpuRecord) {
    LoadedLight spot("LightSpot", "LightSpot");
    // An uneven scale with factors that have exact inverses, 2, 0.5 and 4, so the record's inverse
    // matrix can be compared without a tolerance and a swapped axis would show.
    const Matrix m(Vector(2.0f, 0.0f, 0.0f), Vector(0.0f, 0.5f, 0.0f), Vector(0.0f, 0.0f, 4.0f));
    spot.place(m, Vector(1.0f, 2.0f, 3.0f));
    spot.set("color", ParamItem::fromColor(Color(0.5f, 1.0f, 0.25f)));
    spot.set("shadowBias", ParamItem::fromFloat(0.25f));
    spot.begin();
    auto* rt = spot.part<RTLightInterface>(LightInterfaceIDs::RTLight);
    RTLightRecord* record = rt->getRTLightData();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, 3);
    // 24 words of 4 bytes: the type, ten floats, an integer, and the twelve floats checked last.
    EXPECT_EQ(record->size, 96);
    EXPECT_EQ(recordInt(record, 0), 3);
    const float c = std::cos(0.5f);
    // Position, colour, 1 and shadow bias come first, as in the omni record. Then comes the cosine
    // of the half angle, 0.5 for the default cone, followed by that cosine less 0.035. The scale
    // of the transform does not change the position.
    const float expected[] = {1.0f, 2.0f, 3.0f, 0.5f, 1.0f, 0.25f, 1.0f, 0.25f, c, c - 0.035f};
    for (int word = 1; word <= 10; ++word)
        EXPECT_EQ(recordFloat(record, word), expected[word - 1]) << word;
    EXPECT_EQ(recordInt(record, 11), 0);
    // The first nine values are the inverse of the light's axes, so 2, 0.5 and 4 turn into 0.5, 2
    // and 0.25.
    const float inverse[] = {0.5f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.0f, 0.0f, 1.0f};
    for (int word = 12; word < 24; ++word)
        EXPECT_EQ(recordFloat(record, word), inverse[word - 12]) << word;
    rt->freeRTLightData(record);
}

TEST(SpotLight, ProjectionSurfaceSeenByTextures) {
    QuilContext sc;
    // An object of its own stands in shadeData first, so the test can see that the surface puts
    // back exactly what it found.
    PluginBase previous;
    sc.shadeData = &previous;
    sc.shadePoint = TracePoint(0.1, 0.2, -1.0);
    {
        // The constructor puts the surface into sc.shadeData and its destructor restores the old
        // pointer, hence the inner block. The transform is the identity, so world and light
        // coordinates are the same here.
        MayaSpotLightSurface surface(0.5f, TraceTransform(1), sc);
        ASSERT_EQ(sc.shadeData, &surface);
        auto* mapped = static_cast<MappedSurface*>(sc.shadeData->getInterface(MappedSurfaceID));
        ASSERT_NE(mapped, nullptr);
        // The surface answers for mapping but not as a light, so a texture asking shadeData for a
        // light gets null.
        EXPECT_EQ(sc.shadeData->getInterface(LightInterfaceIDs::Light), nullptr);
        // The half angle's tangent is the radius of the cone at depth 1. A point on that edge, x =
        // t, lands on u = 0, and the axis on 0.5. For x = 0.1 this gives u = 0.5 - 0.05 / 0.5463 =
        // 0.4085.
        const float t = std::tan(0.5f);
        const Vector uvw = mapped->getUVW(sc, 0);
        EXPECT_FLOAT_EQ(uvw.x, 0.5f - 0.05f / t);
        EXPECT_FLOAT_EQ(uvw.y, 0.5f - 0.1f / t);
        EXPECT_EQ(uvw.z, 0.0f);
        const Transform d = mapped->getUVWTransform(sc, 0);
        // These are derivatives of u = 0.5 + 0.5 x / (z t) at z = -1: along x it is -0.5 / t, and
        // along z it is -0.5 x / (z * z * t) = -0.05 / t.
        EXPECT_FLOAT_EQ(d.m.f[0].x, -0.5f / t);
        EXPECT_FLOAT_EQ(d.m.f[2].x, -0.05f / t);
        // w is constant, but its derivative along z is kept at 1. With a zero there the matrix
        // would have no inverse.
        EXPECT_FLOAT_EQ(d.m.f[2].z, 1.0f);
        EXPECT_EQ(mapped->getUVWWeight(sc, 0), 0.0f);
    }
    // Checked after the block, once the surface is destroyed. A pointer left behind would refer to
    // a dead object.
    EXPECT_EQ(sc.shadeData, &previous);
}

}  // namespace
