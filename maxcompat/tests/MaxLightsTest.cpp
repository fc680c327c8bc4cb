// The omni, spot and direct lights of quil_TexMax as the core uses them: projector UVWs and
// their derivatives, photons for scripted random values, GPU records with their trace lines,
// power normalisation for the photometric units, and the spot's culling cone.
#include <cmath>
#include <cstring>

#include "core/tests/CommaLocale.h"
#include "maxcompat/tests/MaxLightSupport.h"
#include "maxcompat/tests/fixtures/TexMaxFixtures.h"

namespace {

using namespace maxlighttest;

// A query point and the u and v expected there. The omni light of this test is left unplaced at
// the origin, so local and world coordinates coincide.
struct UVWCase {
    TracePoint local;
    float u, v;
};

TEST(MaxLights, OmniCubeProjection) {
    MaxLight omni("LightOmniMax");
    omni.begin();
    // On the y faces u follows x / |y| and v follows z / y: (1, 2, 0.5) gives v = 0.5 + 0.5 * 0.25
    // = 0.625, and y = -2 mirrors it to 0.375. On +z u runs against x, so x / z = 0.5 gives 0.25.
    // The -z case has x = 0 and pins v alone.
    const UVWCase cases[] = {
        {TracePoint(2.0, 1.0, 1.0), 0.75f, 0.75f},    // +x
        {TracePoint(-2.0, 1.0, 1.0), 0.25f, 0.75f},   // -x
        {TracePoint(1.0, 1.0, 0.5), 0.75f, 1.0f},     // |x| = |y|: the x face
        {TracePoint(1.0, 0.5, 1.0), 1.0f, 0.75f},     // |z| = |x|: the x face kept
        {TracePoint(1.0, 2.0, 0.5), 0.75f, 0.625f},   // +y
        {TracePoint(1.0, -2.0, 0.5), 0.75f, 0.375f},  // -y
        {TracePoint(1.0, 0.5, 2.0), 0.25f, 0.625f},   // +z
        {TracePoint(0.0, 0.5, -2.0), 0.5f, 0.625f},   // -z
    };
    for (const UVWCase& c : cases) {
        const Vector uvw = omni.uvwAt(c.local);
        EXPECT_FLOAT_EQ(uvw.x, c.u) << c.local.x << " " << c.local.y << " " << c.local.z;
        EXPECT_FLOAT_EQ(uvw.y, c.v) << c.local.x << " " << c.local.y << " " << c.local.z;
        // The projection is two-dimensional, so the third component has to be exactly zero.
        EXPECT_EQ(uvw.z, 0.0f);
    }
}

// The spot projects in perspective, dividing the offset from the axis by the depth along -z, while
// the direct light projects in parallel. Both then map minus one extent to 0 and plus one extent
// to 1. The rectangle is used because its two sides show how the aspect is shared between u and v.
TEST(MaxLights, SpotAndDirectProjectTheirBeamOntoTheUnitSquare) {
    // The spot's aspect of 4 is split by its square root: x is widened by 2 and y narrowed by 2,
    // which keeps the rectangle's area.
    MaxLight spot("LightSpotMax", {{"fallsize", f(1.5707964f)}, {"shape_type", i(1)}, {"rect_aspect", f(4.0f)}});
    spot.begin();
    // tan(pi/4) = 1: the x extent is 2, the y extent 0.5.
    Vector uvw = spot.uvwAt(TracePoint(2.0, 0.5, -1.0));
    EXPECT_NEAR(uvw.x, 1.0f, 1e-6f);
    EXPECT_NEAR(uvw.y, 1.0f, 1e-6f);
    // At depth 3 the offset -3 becomes -1, half of the x extent of 2, so u = 0.5 - 0.5 * 0.5 =
    // 0.25.
    uvw = spot.uvwAt(TracePoint(-3.0, 0.0, -3.0));
    EXPECT_NEAR(uvw.x, 0.25f, 1e-6f);
    EXPECT_NEAR(uvw.y, 0.5f, 1e-6f);

    // Here the aspect narrows y alone: the half width is the radius 2 and the half height 2 / 2 =
    // 1. The point (-2, 1) is therefore a corner of the square, and its depth of 7 plays no part.
    MaxLight direct("LightDirectMax", {{"fallsize", f(2.0f)}, {"shape_type", i(1)}, {"rect_aspect", f(2.0f)}});
    direct.begin();
    uvw = direct.uvwAt(TracePoint(-2.0, 1.0, -7.0));
    EXPECT_FLOAT_EQ(uvw.x, 0.0f);
    EXPECT_FLOAT_EQ(uvw.y, 1.0f);
}

// A beam without angle or radius lights its axis alone: the projection maps every point to the
// centre instead of dividing by the zero extent, and the light's filter stays a number.
TEST(MaxLights, BeamWithoutExtentProjectsToTheCentre) {
    for (const char* name : {"LightSpotMax", "LightDirectMax"})
        for (int shape : {0, 1}) {
            SCOPED_TRACE(testing::Message() << name << " shape " << shape);
            MaxLight light(name, {{"fallsize", f(0.0f)}, {"hotspot", f(0.0f)}, {"shape_type", i(shape)}});
            light.begin();
            // The first point is on the axis, where a plain division would be 0 / 0, and the
            // second is beside it, where it would be 0.5 / 0. The two would go wrong differently,
            // as NaN and as infinity.
            for (const TracePoint& q : {TracePoint(0.0, 0.0, -2.0), TracePoint(0.5, 0.0, -2.0)}) {
                const Vector uvw = light.uvwAt(q);
                EXPECT_EQ(uvw.x, 0.5f);
                EXPECT_EQ(uvw.y, 0.5f);
                EXPECT_TRUE(std::isfinite(light.factorAt(q)));
            }
        }
}

// The UVW transform's matrix is the derivative of the UVW offset with respect to the world
// position: compared with central differences, for a turned and scaled light.
TEST(MaxLights, ProjectionDerivativesMatchTheProjection) {
    // A quarter turn about z with a uniform scale of 1.5. Combined with the tilt about x below
    // (0.8 and 0.6 are a cosine and a sine), no light axis but x stays aligned with a world axis,
    // so a transposed or unscaled derivative would show.
    const Matrix turned(Vector(0.0f, 1.5f, 0.0f), Vector(-1.5f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 1.5f));
    const Matrix m = Matrix(Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 0.8f, 0.6f), Vector(0.0f, -0.6f, 0.8f)) * turned;
    const TraceTransform place(m, TracePoint(1.0, -2.0, 3.0));
    struct Case {
        const char* light;
        Vector local;
    } cases[] = {{"LightOmniMax", Vector(2.0f, 0.7f, -0.4f)},
                 {"LightOmniMax", Vector(0.3f, -0.2f, -1.5f)},
                 {"LightSpotMax", Vector(0.2f, -0.1f, -2.0f)},
                 {"LightDirectMax", Vector(0.4f, 0.3f, -2.0f)}};
    // The two omni points fall on different cube faces, x and -z, because each face has its own
    // derivative. All the points keep clear of face borders, where the projection jumps and a
    // difference across the border would mean nothing.
    for (const Case& c : cases) {
        MaxLight light(c.light, {{"shape_type", i(1)}, {"rect_aspect", f(1.5f)}});
        light.place(m, place.offs.toVector());
        light.begin();
        // The sample is chosen in the light's space and then carried to the world, so the intended
        // face or beam position is hit whatever the placement.
        const TracePoint q = place * TracePoint(c.local);
        QuilContext sc = LoadedLight::facing(q, Vector(0.0f, 0.0f, 1.0f));
        bool valid = false;
        const Transform t = light.uvwGen()->getUVWTransform(sc, &valid);
        EXPECT_TRUE(valid);
        const Vector centre = light.uvwAt(q);
        // The offset is compared exactly: the transform must carry the same UVW that getUVW
        // returns, not a separately rounded one.
        EXPECT_EQ(t.offs, centre) << c.light;
        // The step balances two errors: a larger one adds curvature of the projection, a smaller
        // one lets the float rounding of the UVWs dominate after the division by 2h.
        const double h = 1e-3;
        for (int axis = 0; axis < 3; ++axis) {
            TracePoint ahead = q, behind = q;
            ahead[axis] += h;
            behind[axis] -= h;
            const Vector slope = (light.uvwAt(ahead) - light.uvwAt(behind)) / float(2.0 * h);
            // The first index of the matrix is the world axis moved and the second the UVW
            // component that responds. Only u and v are compared.
            for (int row = 0; row < 2; ++row)
                EXPECT_NEAR(t.m.f[axis][row], slope[row], 2e-3f) << c.light << " axis " << axis << " row " << row;
        }
    }
}

TEST(MaxLights, ProjectorMapColoursTheLightButNotItsAlpha) {
    MaxLight omni("LightOmniMax", {{"decay_type", i(2)}});
    // The fixture library has to be loaded before its plugin type can be created, and the map has
    // to be connected before the frame begins.
    omni.host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TexMaxFixtures.so");
    Plugin* map = omni.host.createPlugin("TexMaxFixtureColor");
    omni.host.setParam(map, "color", ParamItem::fromAColor(AColor(0.5f, 0.25f, 1.0f, 0.3f)));
    omni.set("projector_map", ParamItem::fromPlugin(map));
    omni.begin();
    const Color c = omni.filterAt(TracePoint(0.0, 2.0, 0.0));
    EXPECT_FLOAT_EQ(c.r, 0.125f);
    EXPECT_FLOAT_EQ(c.g, 0.0625f);
    EXPECT_FLOAT_EQ(c.b, 0.25f);
}

// The direct light's shadow rays: parallel to its axis up to its plane without soft shadows
// (1e18 times as far without a disc), around the point's projection for the sphere and around
// the light's position for the box.
TEST(MaxLights, DirectShadowRays) {
    const TracePoint q(1.0, 2.0, -3.0);
    {
        MaxLight direct("LightDirectMax", {{"fallsize", f(5.0f)}});
        direct.place(Matrix(1.0f), Vector(0.0f, 0.0f, 5.0f));
        direct.begin();
        const std::vector<QuilContext> rays = direct.shadowRays(q);
        ASSERT_EQ(rays.size(), 1u);
        // The light's plane is at z = 5 and the point at z = -3, so the span is 8 along the axis,
        // and the ray end of 1 stops it on that plane.
        EXPECT_EQ(rays[0].raySpan, Vector(0.0f, 0.0f, 8.0f));
        EXPECT_EQ(rays[0].rayEnd, 1.0);
    }
    {
        // A radius of 1e-7 already counts as no disc. The query point is on the axis, since such a
        // beam lights nothing beside it.
        MaxLight direct("LightDirectMax", {{"fallsize", f(1e-7f)}});
        direct.place(Matrix(1.0f), Vector(0.0f, 0.0f, 5.0f));
        direct.begin();
        const std::vector<QuilContext> rays = direct.shadowRays(TracePoint(0.0, 0.0, -3.0));
        ASSERT_EQ(rays.size(), 1u);
        EXPECT_EQ(rays[0].raySpan, Vector(0.0f, 0.0f, 8.0f));
        // The expected end is the float constant widened to double, which differs slightly from
        // the double 1e18, so the exact comparison needs the cast.
        EXPECT_EQ(rays[0].rayEnd, double(1e18f));
    }
    // The sphere (1) is centred on the point's projection onto the light's plane, x and y taken
    // from q and z from the light. The box (0) is centred on the light itself.
    struct {
        int shape;
        TracePoint centre;
    } shapes[] = {{1, TracePoint(1.0, 2.0, 5.0)}, {0, TracePoint(0.0, 0.0, 5.0)}};
    for (const auto& c : shapes) {
        MaxLight direct("LightDirectMax", {{"fallsize", f(5.0f)}, {"shadowShape", i(c.shape)},
                                           {"shadowRadius", f(1.0f)}, {"shadowRadius1", f(1.0f)},
                                           {"shadowRadius2", f(1.0f)}, {"shadowSubdivs", i(3)}});
        direct.place(Matrix(1.0f), Vector(0.0f, 0.0f, 5.0f));
        direct.begin();
        const std::vector<QuilContext> rays = direct.shadowRays(q);
        // Three subdivisions give 3 * 3 = 9 samples, one ray for each.
        ASSERT_EQ(rays.size(), 9u);
        for (const QuilContext& ray : rays) {
            // A ray's end is a sample on the shape's surface. For the sphere it lies at the radius
            // 1 from the centre. For the box the largest coordinate is 0.5, because a size of 1 is
            // the full edge and not half of it.
            const TracePoint d = rayEnd(ray) - c.centre;
            if (c.shape == 1)
                EXPECT_NEAR(d.length(), 1.0, 1e-5);
            else
                EXPECT_NEAR(std::fmax(std::fabs(d.x), std::fmax(std::fabs(d.y), std::fabs(d.z))), 0.5, 1e-5);
        }
    }
}

// One light with two scripted random values and the photon they must produce. The power is given
// before the light colour and the caller's scale; the last two fields are the origin terms, which
// are filled on request only.
struct PhotonCase {
    const char* name;
    const char* light;
    Params params;
    float r1, r2;
    Vector origin, dir;
    float power;  // times the light colour
    float areaTerm, angleTerm;
};

// The omni maps r1 to z = 1 - 2 * 0.25 = 0.5 and r2 to a quarter turn, toward +y. The spot stays
// in its cone: cos = 1 - 0.5 * (1 - cos(pi/4)) = 0.8535534. Their power factor is the solid angle
// over 2 pi, 2 for the sphere and 1 - cos(pi/4) = 0.2928932 for the cone. The direct light spreads
// origins over its disc: 2 * sqrt(0.25) = 1 toward +y, with area term 1 / (4 pi).
TEST(MaxLights, Photons) {
    const PhotonCase cases[] = {
        {"omni", "LightOmniMax", {}, 0.25f, 0.25f, Vector(1.0f, 2.0f, 3.0f), Vector(0.0f, 0.8660254f, 0.5f), 2.0f,
         1.0f, 2.0f},
        {"spot", "LightSpotMax", {{"fallsize", f(1.5707964f)}}, 0.5f, 0.0f, Vector(1.0f, 2.0f, 3.0f),
         Vector(-0.5210054f, 0.0f, -0.8535534f), 0.2928932f, 1.0f, 0.2928932f},
        {"spot photons ignore the rectangle", "LightSpotMax", {{"fallsize", f(1.5707964f)}, {"shape_type", i(1)}},
         0.5f, 0.0f, Vector(1.0f, 2.0f, 3.0f), Vector(-0.5210054f, 0.0f, -0.8535534f), 0.2928932f, 1.0f,
         0.2928932f},
        {"direct", "LightDirectMax", {{"fallsize", f(2.0f)}}, 0.25f, 0.25f, Vector(1.0f, 3.0f, 3.0f),
         Vector(0.0f, 0.0f, -1.0f), 2.828427f, 0.07957747f, 1.0f},
        {"direct without a disc", "LightDirectMax", {{"fallsize", f(0.0f)}}, 0.25f, 0.25f, Vector(1.0f, 2.0f, 3.0f),
         Vector(0.0f, 0.0f, -1.0f), 0.0f, 0.0f, 1.0f},
    };
    const Color colour(1.0f, 0.5f, 0.25f);
    for (const PhotonCase& c : cases) {
        MaxLight light(c.light, c.params);
        light.place(Matrix(1.0f), Vector(1.0f, 2.0f, 3.0f));
        light.set("color", ParamItem::fromColor(colour));
        light.begin();
        // Both runs use the same light and script, so the ray and its power must not depend on
        // whether the origin terms are requested.
        for (const bool originTerms : {false, true}) {
            const float script[] = {c.r1, c.r2};
            QuilContext sc;
            sc.dmcValues = script;
            sc.dmcCount = 2;
            // A value the light would not write itself: it must survive when the origin terms are
            // not requested and be cleared to zero when they are.
            sc.originNormal = Vector(1.0f, 1.0f, 1.0f);
            sc.rayFlags = originTerms ? QuilContext::RAY_PHOTON_ORIGIN : 0;
            // The second argument scales the photon's power, hence the factor 0.5 in the
            // expectation below.
            light.light->emitPhoton(sc, 0.5f);
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(sc.rayOrigin[k], c.origin[k], 1e-5) << c.name;
                EXPECT_NEAR(sc.rayDir[k], c.dir[k], 1e-5f) << c.name;
                EXPECT_NEAR(sc.photonPower[k], colour[k] * c.power * 0.5f, 1e-5f) << c.name;
            }
            EXPECT_EQ(sc.rayStart, 0.0);
            EXPECT_EQ(sc.rayEnd, 1e18);
            EXPECT_EQ(sc.rayColor, Color(1.0f, 1.0f, 1.0f));
            EXPECT_NEAR(sc.emissionWeight, originTerms ? c.areaTerm : 0.0f, 1e-6f) << c.name;
            EXPECT_NEAR(sc.emissionSolidAngle, originTerms ? c.angleTerm : 0.0f, 1e-6f) << c.name;
            EXPECT_EQ(sc.originNormal, originTerms ? Vector() : Vector(1.0f, 1.0f, 1.0f)) << c.name;
        }
    }
}

// A block of 32-bit words: integers where the record holds one, floats elsewhere.
struct Word {
    bool isInt;
    float f;
    int n;
};
Word I(int n) { return {true, 0.0f, n}; }
Word F(float f) { return {false, f, 0}; }

// Packs the words in native byte order, four bytes apiece, so the result can be compared with a
// record's memory directly. Copying the bytes keeps the bit patterns of floats and integers as
// they are.
std::vector<unsigned char> bytesOf(const std::vector<Word>& words) {
    std::vector<unsigned char> bytes(words.size() * 4);
    for (size_t k = 0; k < words.size(); ++k) {
        if (words[k].isInt)
            std::memcpy(&bytes[4 * k], &words[k].n, 4);
        else
            std::memcpy(&bytes[4 * k], &words[k].f, 4);
    }
    return bytes;
}

struct RecordCase {
    const char* light;
    Params params;
    Matrix m;
    int type;
    std::vector<Word> words;
    const char* trace;
};

// The words start with the type, three floats of place or direction, the colour, a 1 and the
// shadow bias. The direct light stores its direction back toward the light, normalised: the
// doubled z axis still gives (0, 0, 1), and its position is absent. The spot adds the cosines of
// the half angles, cos(0.5) for a fallsize of 1 and cos(0.25) for a hotspot of 0.5.
TEST(MaxLights, GPURecordsAndTraceLines) {
    const Matrix doubledZ(Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f), Vector(0.0f, 0.0f, 2.0f));
    const RecordCase cases[] = {
        {"LightOmniMax", {}, Matrix(1.0f), 2,
         {I(2), F(1.0f), F(2.0f), F(3.0f), F(1.0f), F(0.5f), F(0.25f), F(1.0f), F(0.125f)},
         "LIGHT: 1.000000,2.000000,3.000000\nLIGHT_SHADOW_BIAS: 0.125000\n"},
        {"LightDirectMax", {}, doubledZ, 1,
         {I(1), F(0.0f), F(0.0f), F(1.0f), F(1.0f), F(0.5f), F(0.25f), F(1.0f), F(0.125f)},
         "LIGHT: 0.000000,0.000000,1.000000\nLIGHT_SHADOW_BIAS: 0.125000\n"},
        {"LightSpotMax", {{"fallsize", f(1.0f)}, {"hotspot", f(0.5f)}, {"shape_type", i(1)}}, Matrix(1.0f), 3,
         {I(3), F(1.0f), F(2.0f), F(3.0f), F(1.0f), F(0.5f), F(0.25f), F(1.0f), F(0.125f), F(std::cos(0.5f)),
          F(std::cos(0.25f)), I(1), F(1.0f), F(0.0f), F(0.0f), F(0.0f), F(1.0f), F(0.0f), F(0.0f), F(0.0f),
          F(1.0f), F(0.0f), F(0.0f), F(1.0f)},
         "LIGHT: 1.000000,2.000000,3.000000\nLIGHT_SHADOW_BIAS: 0.125000\n"},
    };
    // The trace lines print a decimal point under a comma-decimal locale too.
    CommaLocale comma;
    for (const RecordCase& c : cases) {
        MaxLight light(c.light, c.params);
        light.place(c.m, Vector(1.0f, 2.0f, 3.0f));
        light.set("color", ParamItem::fromColor(Color(1.0f, 0.5f, 0.25f)));
        light.set("shadowBias", f(0.125f));
        light.begin();
        const std::vector<unsigned char> expected = bytesOf(c.words);
        // Capture starts after the frame has begun, so only the output of the record requests is
        // compared.
        testing::internal::CaptureStdout();
        // A second request must build an equal record and print its lines again, which is why the
        // expected trace is doubled below.
        for (int request = 0; request < 2; ++request) {
            RTLightRecord* record = light.record();
            std::fflush(stdout);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->type, c.type);
            // The size has to match before the bytes are compared, otherwise memcmp could read
            // past the shorter block.
            ASSERT_EQ(record->size, int(expected.size())) << c.light;
            EXPECT_EQ(std::memcmp(record->data, expected.data(), expected.size()), 0) << c.light;
            light.free(record);
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(c.trace) + c.trace) << c.light;
    }
}

struct PowerCase {
    const char* name;
    const char* light;
    Params params;
    float multiplier;  // the light colour's red after the units
};

// Lumens (1) and watts (3) divide by the light's power normalisation.
TEST(MaxLights, PowerNormalisation) {
    const PowerCase cases[] = {
        {"omni", "LightOmniMax", {}, 1.0f / 39.47842f},
        {"omni in watts", "LightOmniMax", {{"units", i(3)}}, 683.0f / 39.47842f},
        {"spot", "LightSpotMax", {{"fallsize", f(1.0f)}, {"hotspot", f(0.5f)}}, 1.0f / 1.5150338f},
        {"spot angles clamped to [0, pi]", "LightSpotMax", {{"fallsize", f(4.0f)}, {"hotspot", f(-1.0f)}},
         1.0f / 9.869604f},
        {"spot without angles counts as 1", "LightSpotMax", {{"fallsize", f(0.0f)}}, 1.0f},
        {"direct", "LightDirectMax", {{"fallsize", f(2.0f)}}, 1.0f / 39.47842f},
        {"direct without radius", "LightDirectMax", {{"fallsize", f(1e-7f)}}, 1.0f},
    };
    for (const PowerCase& c : cases) {
        MaxLight light(c.light);
        // Lumens are set first so that a case's own units, such as watts, replace them.
        light.set("units", i(1));
        for (const auto& p : c.params)
            light.set(p.first, p.second);
        light.begin();
        RTLightRecord* record = light.record();
        // Word 4 of the record is the red channel, after the type and three floats. Dividing by
        // the expected value makes the tolerance relative, since the multipliers range from about
        // 0.025 to 17.
        EXPECT_NEAR(pointlighttest::recordFloat(record, 4) / c.multiplier, 1.0f, 1e-6f) << c.name;
        light.free(record);
    }
}

TEST(MaxLights, SpotWithoutAnglesWarnsOnce) {
    MaxLight spot("LightSpotMax", {{"fallsize", f(0.0f)}, {"units", i(1)}});
    // The console output of the frame begin is captured and dropped; the count is taken from the
    // host's log.
    testing::internal::CaptureStdout();
    spot.begin();
    testing::internal::GetCapturedStdout();
    int warnings = 0;
    for (const auto& m : spot.host.getLog().getMessages())
        if (m.text == "[LightSpotMax] fallsize and hotspot are 0: the intensity is not divided by the beam's power.\n")
            ++warnings;
    EXPECT_EQ(warnings, 1);
}

TEST(MaxLights, SpotCullingConeOnlyForTheCircularBeam) {
    for (const int shape : {0, 1, 2}) {
        // Shape 0 is the circular beam. For the other shapes the light must not offer the culling
        // interface at all.
        MaxLight spot("LightSpotMax", {{"shape_type", i(shape)}});
        // Answered from the parameter as it reads now, before any frame begin.
        EXPECT_EQ(spot.part<PluginInterface>(LightInterfaceIDs::AcceleratedLight) != nullptr, shape == 0) << shape;
    }
}

// Three beams are checked: one opened to a half space, one bounded by six planes, and one cut by a
// plane across it.
TEST(MaxLights, SpotCullingPlanesFollowTheLight) {
    typedef AcceleratedSpotLightInterface Accel;
    {
        MaxLight spot("LightSpotMax", {{"fallsize", f(5.0f)}});
        spot.place(Matrix(1.0f), Vector(1.0f, 2.0f, 3.0f));
        spot.begin();
        Accel* accel = spot.part<Accel>(LightInterfaceIDs::AcceleratedLight);
        Vector apex, axis;
        float angle;
        accel->getSpotCone(apex, axis, angle);
        EXPECT_EQ(apex, Vector(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(axis, Vector(0.0f, 0.0f, -1.0f));
        // The fallsize of 5 is clamped to pi, and the cone reports the full angle, not half of it.
        EXPECT_FLOAT_EQ(angle, 3.1415927f);
        Table<LightPlane> planes(8);
        accel->getBoundingPlanes(planes);
        // At an opening of pi the cone is a half space, so one plane bounds it: -z + 3 >= 0 keeps
        // what lies at or below the light.
        ASSERT_EQ(planes.count(), 1);
        EXPECT_NEAR(planes[0].normal.z, -1.0f, 1e-6f);
        EXPECT_NEAR(planes[0].offset, 3.0f, 1e-5f);
    }
    {
        MaxLight spot("LightSpotMax", {{"fallsize", f(1.5707964f)}});
        spot.place(Matrix(1.0f), Vector(1.0f, 2.0f, 3.0f));
        spot.begin();
        Accel* accel = spot.part<Accel>(LightInterfaceIDs::AcceleratedLight);
        Table<LightPlane> planes(8);
        accel->getBoundingPlanes(planes);
        ASSERT_EQ(planes.count(), 6);
        for (int k = 0; k < 6; ++k) {
            const LightPlane& p = planes[k];
            // The bounding planes all pass through the apex, so its signed distance to each is
            // zero.
            EXPECT_NEAR(dot(p.normal, Vector(1.0f, 2.0f, 3.0f)) + p.offset, 0.0f, 1e-5f);
            for (int j = 0; j < 8; ++j) {
                const float phi = 0.7853982f * float(j);
                // Eight directions, 45 degrees apart, just inside the cone: its radius equals the
                // depth at this angle, so at depth 3 the points lie 2.97 from the axis. A negative
                // distance would mean that a plane cuts off lit space.
                const Vector inCone =
                    Vector(1.0f, 2.0f, 3.0f) + Vector(0.99f * std::cos(phi), 0.99f * std::sin(phi), -1.0f) * 3.0f;
                EXPECT_GE(dot(p.normal, inCone) + p.offset, 0.0f);
            }
        }
    }
    {
        MaxLight spot("LightSpotMax", {{"fallsize", f(1.0f)}});
        spot.place(Matrix(1.0f), Vector(1.0f, 2.0f, 3.0f));
        spot.begin();
        Accel* accel = spot.part<Accel>(LightInterfaceIDs::AcceleratedLight);
        // Two in front of the apex, facing back toward it.
        const LightPlane facingBack{Vector(0.0f, 0.0f, 1.0f), -1.0f};
        // Zero means the plane crosses the cone: the apex at z = 3 is on the positive side of z =
        // 1, while the beam continues below it.
        EXPECT_EQ(accel->planeSide(facingBack), 0);
        float range[2];
        accel->getPlaneRange(range, facingBack);
        EXPECT_EQ(range[0], 0.0f);
        // The range is measured along the cone's edge, which leaves the positive side later than
        // the axis does: 2 / cos(0.5) = 2.2789879 instead of 2.
        EXPECT_NEAR(range[1], 2.2789879f, 1e-5f);
    }
}

}  // namespace
