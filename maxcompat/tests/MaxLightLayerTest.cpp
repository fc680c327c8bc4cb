// The layers shared by the omni, spot and direct lights of quil_TexMax, driven through the
// lights: parameter listings, distance attenuation, beam shapes, soft-shadow shapes and the
// photon time.
#include <cmath>

#include "maxcompat/tests/MaxLightSupport.h"
#include "qutils/MotionBlurInfo.h"

namespace {

using namespace maxlighttest;

// Builds each light from a name and a list of parameter values, starts it with begin(), and
// measures what comes out. factorAt() gives the light's strength at a point, shadowRays() the rays
// towards the sampled light shape, and emitPhoton the time stored in the context. Expected values
// are worked out by hand from the same ramps and sample grids, so a change to a formula shows up
// as a number. The row strings below are reused by the listing test. Placement and parameters are
// set before begin().
const std::string attenRows =
    "  projector_map: acolor texture\n"
    "  decay_type: integer = 0, Decay type (0 - no decay, 1 - linear, 2 - square)\n"
    "  decay_start: float = 1\n"
    "  near_attenuation: bool = false, true to use near attenuation\n"
    "  near_attenuation_start: float = 0, Near attenuation start\n"
    "  near_attenuation_end: float = 0, Near attenuation end\n"
    "  far_attenuation: bool = false, true to use far attenuation\n"
    "  far_attenuation_start: float = 0, far attenuation start\n"
    "  far_attenuation_end: float = 0, far attenuation end\n"
    "  shadowShape: integer = 0, Shape for soft shadows (0 - box, 1 - sphere)\n"
    "  shadowRadius1: float = 0, V-size for box shadows\n"
    "  shadowRadius2: float = 0, W-size for box shadows\n";

// Appended after the attenuation rows for the spot and direct lights; the omni light has no beam
// and lists none of these.
const std::string beamRows =
    "  fallsize: float = 1, The entire spot cone, in radians\n"
    "  hotspot: float = 0, The hotspot\n"
    "  shape_type: integer = 0, The shape of the beam (0 - circular, 1 - rectangular)\n"
    "  rect_aspect: float = 1, Aspect for the rectangle shape\n"
    "  overshoot: bool = false, true if the light is not limited in the beam\n";

TEST(MaxLightLayers, ListingsOfTheFourLights) {
    // The rows are joined in layer order: the point light's own, then attenuation, then beam.
    // Moving a parameter between layers therefore changes the listings of all lights built on
    // them. The ambient light shares none of these rows and is written out in full.
    const std::string point = pointlighttest::pointLightRows();
    EXPECT_EQ(pointlighttest::runDescdump("LightOmniMax"), listingOf("LightOmniMax", point + attenRows));
    EXPECT_EQ(pointlighttest::runDescdump("LightSpotMax"), listingOf("LightSpotMax", point + attenRows + beamRows));
    EXPECT_EQ(pointlighttest::runDescdump("LightDirectMax"),
              listingOf("LightDirectMax", point + attenRows + beamRows));
    EXPECT_EQ(pointlighttest::runDescdump("LightAmbientMax"),
              listingOf("LightAmbientMax",
                        "  enabled: bool = true, true if the light is enabled\n"
                        "  mode: integer = 0, light mode\n"
                        "  gi_min_distance: float = 0, minimal distance for gi rays\n"
                        "  color: acolor texture = AColor(0.5, 0.5, 0.5, 1), The ambient color\n"
                        "  compensate_exposure: bool = true, true to compensate for camera exposure\n"));
}

struct AttenCase {
    const char* name;
    Params params;
    float distance;
    float expected;
};

// The omni light at the origin applies only the distance attenuation; s(t) = t t (3 - 2 t).
TEST(MaxLightLayers, DistanceAttenuation) {
    const Params nearOn = {{"near_attenuation", on()}, {"near_attenuation_start", f(1.0f)},
                           {"near_attenuation_end", f(3.0f)}};
    const Params farOn = {{"far_attenuation", on()}, {"far_attenuation_start", f(2.0f)},
                          {"far_attenuation_end", f(4.0f)}};
    // Its far range starts at the default 0 and ends at 100, so at distance 0.5 far attenuation
    // would let nearly all light through. The expected 0 shows that the near limit still applies.
    Params nearAndFar = nearOn;
    nearAndFar.insert(nearAndFar.end(), {{"far_attenuation", on()}, {"far_attenuation_end", f(100.0f)}});
    // Decay is (decay_start / distance) to the power 1 or 2, and 1 closer than the start: square
    // decay from 1 at distance 2 gives 0.25, linear decay from 2 at 8 also gives 0.25. Half-way
    // through a near or far range t is 0.5 and s(t) = 0.25 * 2 = 0.5. The factors multiply, so far
    // attenuation with square decay at distance 3 gives 0.5 / 9. When near start and end coincide,
    // the point exactly there counts as past the end.
    const AttenCase cases[] = {
        {"no attenuation", {}, 7.0f, 1.0f},
        {"square decay beyond its start", {{"decay_type", i(2)}}, 2.0f, 0.25f},
        {"no decay closer than its start", {{"decay_type", i(2)}}, 0.5f, 1.0f},
        {"no decay at the light", {{"decay_type", i(2)}}, 0.0f, 1.0f},
        {"linear decay", {{"decay_type", i(1)}, {"decay_start", f(2.0f)}}, 8.0f, 0.25f},
        {"other decay types are linear", {{"decay_type", i(5)}}, 4.0f, 0.25f},
        {"before near start", nearOn, 0.5f, 0.0f},
        {"before near start whatever far says", nearAndFar, 0.5f, 0.0f},
        {"half-way through near", nearOn, 2.0f, 0.5f},
        {"after near end", nearOn, 3.5f, 1.0f},
        {"near start = near end = d",
         {{"near_attenuation", on()}, {"near_attenuation_start", f(2.0f)}, {"near_attenuation_end", f(2.0f)}},
         2.0f, 1.0f},
        {"near with positive start at the light", nearOn, 0.0f, 0.0f},
        {"at far start", farOn, 2.0f, 1.0f},
        {"half-way through far", farOn, 3.0f, 0.5f},
        {"at far end", farOn, 4.0f, 0.0f},
        {"after far end", farOn, 4.01f, 0.0f},
        {"far then decay", {{"far_attenuation", on()}, {"far_attenuation_start", f(2.0f)},
                            {"far_attenuation_end", f(4.0f)}, {"decay_type", i(2)}}, 3.0f, 0.5f / 9.0f},
    };
    for (const AttenCase& c : cases) {
        MaxLight omni("LightOmniMax", c.params);
        omni.begin();
        EXPECT_NEAR(omni.factorAt(TracePoint(c.distance, 0.0, 0.0)), c.expected, 1e-6f) << c.name;
    }
}

struct BeamCase {
    const char* name;
    const char* light;
    Params params;
    TracePoint point;  // the light at the origin shines down -Z
    float expected;
};

TEST(MaxLightLayers, BeamShapes) {
    const float off30 = 0.5235988f;
    // Two units from the light, 30 degrees (about 0.5236 radians) off the -Z axis.
    const TracePoint at30(std::sin(off30) * 2.0f, 0.0, -std::cos(off30) * 2.0f);
    // For the direct light these sizes are lengths measured from the axis, not angles: full light
    // up to 1, none from 2 outwards, and t = (2 - 1.5) / (2 - 1) = 0.5 at a distance of 1.5.
    const Params circle = {{"fallsize", f(2.0f)}, {"hotspot", f(1.0f)}};
    const Params rect = {{"fallsize", f(2.0f)}, {"hotspot", f(1.0f)}, {"shape_type", i(1)}};
    // An aspect of 2 halves the y extent, so the edges are at x = 2 and y = 1. With the hotspot at
    // 0, the point (1.9, 0.9) has the ramps 0.1 / 2 = 0.05 and 0.1 / 1 = 0.1. They are multiplied
    // before smoothing: t = 0.005 and t t (3 - 2 t) = 7.475e-5. Smoothing each side first would
    // give about 2.03e-4.
    const Params wideRect = {{"fallsize", f(2.0f)}, {"shape_type", i(1)}, {"rect_aspect", f(2.0f)}};
    // The spot compares half-angles and ramps in cosines. With fallsize pi/2 and no hotspot, t =
    // (cos 45 - cos 30) / (cos 45 - 1) = 0.5426, smoothed to 0.5637. A hotspot at or above
    // fallsize leaves a hard edge: 1.1 has the half-angle 0.55 and includes the point at 0.5236,
    // while 1.0 has 0.5 and does not. In the spot's rectangle, tan(pi/4) = 1 puts the edge at 1
    // for z = -1. Overshoot lifts the beam's limit but not the dark half-space behind the light.
    const BeamCase cases[] = {
        {"spot on its axis", "LightSpotMax", {}, TracePoint(0.0, 0.0, -5.0), 1.0f},
        {"spot 30 degrees off, fallsize pi/2", "LightSpotMax", {{"fallsize", f(1.5707964f)}}, at30, 0.5637188f},
        {"spot outside its cone", "LightSpotMax", {{"fallsize", f(0.9f)}}, at30, 0.0f},
        {"spot hotspot over fallsize is hard inside", "LightSpotMax", {{"fallsize", f(1.1f)}, {"hotspot", f(2.0f)}},
         at30, 1.0f},
        {"spot hotspot over fallsize is hard outside", "LightSpotMax", {{"fallsize", f(1.0f)}, {"hotspot", f(2.0f)}},
         at30, 0.0f},
        {"spot behind its plane", "LightSpotMax", {{"overshoot", on()}}, TracePoint(0.0, 0.0, 1.0), 0.0f},
        {"spot overshoot lights everything in front", "LightSpotMax", {{"overshoot", on()}},
         TracePoint(10.0, 0.0, -0.1), 1.0f},
        {"spot circle: the light's plane is dark", "LightSpotMax", {{"fallsize", f(3.1f)}},
         TracePoint(1.0, 0.0, 0.0), 0.0f},
        {"spot rectangle: the light's plane is dark", "LightSpotMax", {{"fallsize", f(3.1f)}, {"shape_type", i(1)}},
         TracePoint(1.0, 0.0, 0.0), 0.0f},
        {"spot rectangle hard edge inside", "LightSpotMax",
         {{"fallsize", f(1.5707964f)}, {"hotspot", f(1.6f)}, {"shape_type", i(1)}}, TracePoint(0.9, 0.9, -1.0), 1.0f},
        {"spot rectangle hard edge outside", "LightSpotMax",
         {{"fallsize", f(1.5707964f)}, {"hotspot", f(1.6f)}, {"shape_type", i(1)}}, TracePoint(1.1, 0.0, -1.0), 0.0f},
        {"direct on its axis", "LightDirectMax", circle, TracePoint(0.0, 0.0, -10.0), 1.0f},
        {"direct between hotspot and fallsize", "LightDirectMax", circle, TracePoint(1.5, 0.0, -3.0), 0.5f},
        {"direct beside its cylinder", "LightDirectMax", circle, TracePoint(0.0, 2.01, -0.5), 0.0f},
        {"direct behind its plane", "LightDirectMax", circle, TracePoint(0.0, 0.0, 0.5), 0.0f},
        {"direct other shape types are circular", "LightDirectMax",
         {{"fallsize", f(2.0f)}, {"hotspot", f(1.0f)}, {"shape_type", i(7)}}, TracePoint(1.5, 0.0, -3.0), 0.5f},
        {"direct rectangle corner at the hotspot", "LightDirectMax", rect, TracePoint(1.0, 1.0, -3.0), 1.0f},
        {"direct rectangle corner at the fallsize", "LightDirectMax", rect, TracePoint(2.0, 2.0, -3.0), 0.0f},
        {"direct rectangle one side", "LightDirectMax", rect, TracePoint(1.5, 0.0, -3.0), 0.5f},
        {"direct wide rectangle, lit", "LightDirectMax", wideRect, TracePoint(1.9, 0.9, -3.0), 7.475e-5f},
        {"direct wide rectangle, dark", "LightDirectMax", wideRect, TracePoint(1.9, 1.1, -3.0), 0.0f},
        {"direct rectangle aspect 0 counts as 1", "LightDirectMax",
         {{"fallsize", f(2.0f)}, {"shape_type", i(1)}, {"rect_aspect", f(0.0f)}, {"hotspot", f(2.0f)}},
         TracePoint(1.9, 2.1, -3.0), 0.0f},
        {"direct rectangle aspect below 0 counts as 1", "LightDirectMax",
         {{"fallsize", f(2.0f)}, {"shape_type", i(1)}, {"rect_aspect", f(-3.0f)}, {"hotspot", f(2.0f)}},
         TracePoint(1.9, 1.9, -3.0), 1.0f},
    };
    for (const BeamCase& c : cases) {
        MaxLight light(c.light, c.params);
        light.begin();
        EXPECT_NEAR(light.factorAt(c.point), c.expected, 2e-6f) << c.name;
    }
}

// Frame begin halves the spot's cached angles once per frame, never twice.
TEST(MaxLightLayers, SpotHalvesItsAnglesOncePerFrame) {
    MaxLight spot("LightSpotMax", {{"fallsize", f(1.0f)}, {"hotspot", f(0.5f)}});
    spot.begin();
    for (int frame = 0; frame < 2; ++frame) {
        // The first pass uses the frame opened by begin(); the second opens another, where halving
        // an already halved angle would show.
        if (frame)
            spot.host.frameBegin(0.0);
        Vector apex, axis;
        float angle = 0.0f;
        spot.part<AcceleratedSpotLightInterface>(LightInterfaceIDs::AcceleratedLight)->getSpotCone(apex, axis, angle);
        EXPECT_FLOAT_EQ(angle, 1.0f);
        // The x extent is tan(0.5): a point at that slope maps onto the edge of the projection.
        EXPECT_NEAR(spot.uvwAt(TracePoint(std::tan(0.5), 0.0, -1.0)).x, 1.0f, 1e-6f);
        // Between the half-angles 0.25 and 0.5 the beam falls off.
        const float c = std::cos(0.375f), cf = std::cos(0.5f), ch = std::cos(0.25f);
        const float t = (cf - c) / (cf - ch);
        EXPECT_NEAR(spot.factorAt(TracePoint(std::sin(0.375), 0.0, -std::cos(0.375))), t * t * (3.0f - 2.0f * t),
                    1e-5f);
    }
}

// Which face each box sample lies on: 0 z = -W/2, 1 z = +W/2, 2 y = -V/2, 3 y = +V/2, 4 x = -U/2,
// 5 x = +U/2.
int faceOf(const TracePoint& p, const float size[3]) {
    // Goes from z to x so that the face numbers rise by two per axis. A point on a shared edge is
    // given to the first axis that matches, and -1 means it lies on no face plane.
    for (int axis = 2, face = 0; axis >= 0; --axis, face += 2) {
        if (std::fabs(p[axis] + size[axis] * 0.5) < 1e-4)
            return face;
        if (std::fabs(p[axis] - size[axis] * 0.5) < 1e-4)
            return face + 1;
    }
    return -1;
}

// 14 x 14 samples on the core's grid: u = (k + 0.5) / 14, so the faces of areas 2, 2, 1, 1, 0.5,
// 0.5 take 4, 4, 2, 2, 1 and 1 of every 14 columns.
TEST(MaxLightLayers, BoxShadowFacesByArea) {
    // The box measures U = 2, V = 1 and W = 0.5, which gives areas U V = 2, U W = 1 and V W = 0.5,
    // each twice, 7 in all. With 14 columns each unit of area gets 2 columns of 14 samples, so a z
    // face receives 4 * 14 = 56.
    MaxLight omni("LightOmniMax", {{"shadowRadius", f(2.0f)}, {"shadowRadius1", f(1.0f)},
                                   {"shadowRadius2", f(0.5f)}, {"shadowSubdivs", i(14)}});
    omni.begin();
    const float size[3] = {2.0f, 1.0f, 0.5f};
    int perFace[6] = {};
    for (const QuilContext& ray : omni.shadowRays(TracePoint(0.0, 0.0, -10.0))) {
        const int face = faceOf(rayEnd(ray), size);
        // Stops the test before -1 could be used as an index into perFace.
        ASSERT_GE(face, 0);
        ++perFace[face];
    }
    const int expected[6] = {56, 56, 28, 28, 14, 14};
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(perFace[face], expected[face]) << "face " << face;
}

// Only shadowRadius set: the box has no area. Its samples stay finite, on its extent along
// the light's x axis.
TEST(MaxLightLayers, BoxWithoutAreaSamplesItsExtent) {
    MaxLight omni("LightOmniMax", {{"shadowRadius", f(2.0f)}, {"shadowSubdivs", i(4)}});
    // Turns the light's x axis to world y and lifts it to z = 5, so the samples must spread along
    // y while x and z stay fixed. With no area, the faces cannot be weighted by their share of the
    // total, which would be 0 / 0.
    omni.place(Matrix(Vector(0.0f, 1.0f, 0.0f), Vector(-1.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f)),
               Vector(0.0f, 0.0f, 5.0f));
    omni.begin();
    const std::vector<QuilContext> rays = omni.shadowRays(TracePoint(0.0, 0.0, -10.0));
    ASSERT_EQ(rays.size(), 16u);
    double lowest = 1e9, highest = -1e9;
    for (const QuilContext& ray : rays) {
        const TracePoint end = rayEnd(ray);
        EXPECT_NEAR(end.x, 0.0, 1e-5);
        EXPECT_NEAR(end.z, 5.0, 1e-5);
        lowest = std::fmin(lowest, end.y);
        highest = std::fmax(highest, end.y);
    }
    EXPECT_NEAR(lowest, -0.75, 1e-5);  // u = 0.125 .. 0.875 over [-1, 1]
    EXPECT_NEAR(highest, 0.75, 1e-5);
}

TEST(MaxLightLayers, SphereShadowSamplesLieOnTheSphere) {
    // For a sphere, shadowRadius is the true radius, whereas for the box it is the full U size.
    // The shading point is straight below the light, well within the cone of 3 radians, and 3
    // subdivisions give 3 * 3 rays.
    MaxLight spot("LightSpotMax", {{"shadowRadius", f(0.5f)}, {"shadowShape", i(1)}, {"shadowSubdivs", i(3)},
                                   {"fallsize", f(3.0f)}});
    spot.place(Matrix(1.0f), Vector(1.0f, 2.0f, 3.0f));
    spot.begin();
    const std::vector<QuilContext> rays = spot.shadowRays(TracePoint(1.0, 2.0, -10.0));
    ASSERT_EQ(rays.size(), 9u);
    for (const QuilContext& ray : rays)
        EXPECT_NEAR((rayEnd(ray) - TracePoint(1.0, 2.0, 3.0)).length(), 0.5, 1e-5);
}

struct PhotonTimeCase {
    const char* name;
    bool motionBlur;
    float efficiency;  // 0: no motion-blur record
    float x;
    double expected;
};

// The photon time is the third value drawn, shaped by the shutter efficiency.
TEST(MaxLightLayers, PhotonTime) {
    // Up to an efficiency of 0.5 the draw follows a tent: x = 0.18 gives sqrt(0.18 / 2) = 0.3, and
    // x = 0.82 gives 1 - sqrt(0.18 / 2) = 0.7. At 1 the draw is used as it is. In between the two
    // are mixed: 0.75 lies half-way, so 0.18 and 0.3 give 0.24.
    const PhotonTimeCase cases[] = {
        {"motion blur off", false, 0.5f, 0.18f, 0.0},
        {"no record: uniform", true, 0.0f, 0.18f, 0.18},
        {"efficiency 1: uniform", true, 1.0f, 0.82f, 0.82},
        {"efficiency 0.5: tent, low half", true, 0.5f, 0.18f, 0.3},
        {"efficiency 0.5: tent, high half", true, 0.5f, 0.82f, 0.7},
        {"efficiency 0.25: tent", true, 0.25f, 0.18f, 0.3},
        {"efficiency 0.75: blend", true, 0.75f, 0.18f, 0.24},
    };
    for (const char* name : {"LightOmniMax", "LightSpotMax", "LightDirectMax"}) {
        for (const PhotonTimeCase& c : cases) {
            MaxLight light(name);
            MotionBlurInfo record(c.efficiency);
            if (c.efficiency > 0.0f)
                light.sequence().addInterface(&record, 0);
            light.sequence().motionBlurOn = c.motionBlur ? 1 : 0;
            light.begin();
            const float script[] = {0.25f, 0.5f, c.x};
            QuilContext sc;
            sc.dmcValues = script;
            sc.dmcCount = 3;
            light.light->emitPhoton(sc, 1.0f);
            EXPECT_NEAR(sc.motionTime, c.expected, 1e-6) << name << ": " << c.name;
            // With motion blur off the third value must not be drawn at all, so that the sample
            // sequence does not shift.
            EXPECT_EQ(sc.dmcNext, c.motionBlur ? 3 : 2) << name << ": " << c.name;
            light.end();
            // The record is declared after the light and so is destroyed before it. It has to be
            // taken out of the sequence first, or the sequence would hold a dangling pointer.
            if (c.efficiency > 0.0f)
                light.sequence().removeInterface(&record);
        }
    }
}

}  // namespace
