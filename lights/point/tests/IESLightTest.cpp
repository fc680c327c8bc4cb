// The IES lights as the renderer uses them: the profile read at render begin and its errors,
// intensity by the candela table, power, culling, photons, soft shadows from the luminous
// shape, the GPU record, and every shared profile lit in every direction.
#include <gtest/gtest.h>

#include <cmath>
#include <dirent.h>

#include "IESTestSupport.h"
#include "PointLightTestSupport.h"
#include "lights/point/ies/IESProfile.h"

namespace {

using namespace pointlighttest;
using namespace iestest;

std::string iesRows() {
    return commonLightRows() +
           "  shadowSubdivs: integer = 8\n"
           "  ies_file: string = \"\", IES file with luminaire description\n"
           "  filter_color: color = Color(1, 1, 1)\n"
           "  soft_shadows: bool = false, true to use the shape of the light as described in the IES profile\n"
           "  area_speculars: bool = true, true to cause specular highlights produced by the light to match the "
           "light shape; false to always produce speculars as a point light\n"
           "  power: float = 0, Limuous power (in lm); if zero, the default lumious power from the IES profile is "
           "used.\n";
}

TEST(IESLight, LibraryListsBothLights) {
    EXPECT_EQ(runDescdump("LightIES"), "Parameters for plugin 'LightIES'\n" + iesRows());
    EXPECT_EQ(runDescdump("LightIESMax"), "Parameters for plugin 'LightIESMax'\n" + iesRows());
}

// A light on a profile file, at the origin, shining down its -Z axis.
struct IESScene : LoadedLight {
    explicit IESScene(const std::string& file, const char* plugin = "LightIES") : LoadedLight("LightIES", plugin) {
        set("ies_file", ParamItem::fromString(file.c_str()));
    }
    std::vector<std::string> errors() {
        std::vector<std::string> texts;
        for (const auto& m : host.getLog().getMessages())
            if (m.level == ProgressCallback::Error)
                texts.push_back(m.text);
        return texts;
    }
    Color down(float distance) { return lightAt(TracePoint(0.0, 0.0, -distance), Vector(0.0f, 0.0f, 1.0f)); }
};

TEST(IESLight, MissingFileReportedOncePerRenderAndLitByOne) {
    const std::string missing = ::testing::TempDir() + "ies_absent.ies";
    IESScene scene(missing);
    scene.begin();
    EXPECT_EQ(scene.errors(), std::vector<std::string>{"Cannot open IES profile \"" + missing + "\""});
    EXPECT_FLOAT_EQ(scene.down(2.0f).r, 0.25f);
    scene.host.frameBegin(1.0);
    EXPECT_EQ(scene.errors().size(), 1u);
    EXPECT_EQ(scene.part<PluginInterface>(LightInterfaceIDs::AcceleratedLight), nullptr);
    scene.end();
    scene.begin();
    EXPECT_EQ(scene.errors().size(), 2u);
}

TEST(IESLight, OverlongFileNameIsRefusedWhole) {
    const std::string name = ::testing::TempDir() + std::string(600, 'n') + ".ies";
    IESScene scene(name);
    scene.begin();
    const std::string expected = ("Cannot open IES profile \"" + name + "\"").substr(0, 511);
    EXPECT_EQ(scene.errors(), std::vector<std::string>{expected});
}

// Candela 100 within 30 degrees of the nadir, dark beyond (a step too narrow for samples to
// meet values between).
std::string narrowBeam() {
    return writeFile("narrow.ies", typeCProfile("0 10 20 30 30.001 40 90 180", "0", 8, 1, "100 100 100 100 0 0 0 0"));
}

TEST(IESLight, IntensityFromTheTable) {
    IESScene scene(narrowBeam());
    scene.set("color", ParamItem::fromColor(Color(2.0f, 1.0f, 3.0f)));
    scene.begin();
    EXPECT_TRUE(scene.errors().empty());
    // The colour is normalised by its mean: the candela value / pi / d^2 times colour / mean.
    const Color lit = scene.down(2.0f);
    EXPECT_NEAR(lit.r, 100.0f / PI_F / 4.0f, 1e-4f);
    EXPECT_NEAR(lit.b, 1.5f * 100.0f / PI_F / 4.0f, 1e-4f);
    EXPECT_EQ(scene.lightAt(TracePoint(2.0, 0.0, -1.0), Vector(-2.0f, 0.0f, 1.0f)).r, 0.0f);
}

TEST(IESLight, PowerRescalesTheFile) {
    const std::string file = narrowBeam();  // 1000 lm
    const struct {
        float power, factor;
    } cases[] = {{0.0f, 1.0f}, {1000.0f, 1.0f}, {2500.0f, 2.5f}};
    for (const auto& c : cases) {
        IESScene scene(file);
        scene.set("power", ParamItem::fromFloat(c.power));
        scene.begin();
        EXPECT_NEAR(scene.down(1.0f).r, c.factor * 100.0f / PI_F, 1e-3f) << c.power;
    }
}

TEST(IESLight, CullingByTheEstimatedBeam) {
    // A beam falling from 100 cd on the axis to 25 at 30 degrees, dark beyond.
    IESScene narrow(writeFile("falling.ies", typeCProfile("0 10 20 30 30.001 40 90 180", "0", 8, 1,
                                                          "100 75 50 25 0 0 0 0")));
    narrow.begin();
    auto* accel = narrow.part<AcceleratedSpotLightInterface>(LightInterfaceIDs::AcceleratedLight);
    ASSERT_NE(accel, nullptr);
    Vector apex, axis;
    float angle = 0.0f;
    accel->getSpotCone(apex, axis, angle);
    EXPECT_EQ(axis, Vector(0.0f, 0.0f, -1.0f));
    EXPECT_NEAR(angle, 2.0f * 30.0f * PI_F / 180.0f, 0.05f);
    EXPECT_TRUE(accel->isInsideCone(Vector(0.1f, 0.0f, -1.0f)));
    EXPECT_FALSE(accel->isInsideCone(Vector(1.0f, 0.0f, -1.0f)));
    Table<LightPlane> planes(8);
    accel->getBoundingPlanes(planes);
    EXPECT_EQ(planes.count(), 6);
    const float before = narrow.down(1.0f).r;
    bool enabled = false;
    accel->enableCulling(&enabled);
    EXPECT_TRUE(enabled);
    // The table's smallest positive value is taken away and the rest raised to keep the power:
    // the axis keeps light, the dark beyond stays dark.
    EXPECT_GT(before, 0.0f);
    EXPECT_GT(narrow.down(1.0f).r, 0.0f);
    EXPECT_EQ(narrow.lightAt(TracePoint(2.0, 0.0, -1.0), Vector(-2.0f, 0.0f, 1.0f)).r, 0.0f);

    // A top-hat beam (every lit value alike) has no part brighter than the rest to bound: no cone
    // is offered, so culling can never darken it.
    IESScene flat(narrowBeam());
    flat.begin();
    EXPECT_EQ(flat.part<PluginInterface>(LightInterfaceIDs::AcceleratedLight), nullptr);
    EXPECT_NEAR(flat.down(1.0f).r, 100.0f / PI_F, 1e-4f);

    // Light over the whole lower hemisphere: a beam of 2.8 radians or more is not culled.
    IESScene wide(writeFile("wide.ies", typeCProfile("0 90 180", "0", 3, 1, "100 50 0")));
    wide.begin();
    EXPECT_EQ(wide.part<PluginInterface>(LightInterfaceIDs::AcceleratedLight), nullptr);
}

TEST(IESLight, ScaledTransformLooksUpNormalisedOrNot) {
    // Candela equal to the vertical angle; the light stretched 2 along its Z axis.
    const std::string file = writeFile("ramp.ies", typeCProfile("0 90", "0", 2, 1, "0 90"));
    const struct {
        const char* plugin;
        float expected;  // v / pi / d^2 with v = 63.43 (normalised) or 69.30 degrees
    } cases[] = {{"LightIES", 10.095986f}, {"LightIESMax", 11.028672f}};
    for (const auto& c : cases) {
        IESScene scene(file, c.plugin);
        scene.place(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 2)), Vector());
        scene.begin();
        EXPECT_NEAR(scene.lightAt(TracePoint(1.0, 0.0, -1.0), Vector(-1.0f, 0.0f, 1.0f)).r, c.expected, 1e-3f)
            << c.plugin;
    }
}

TEST(IESLight, PhotonsWeightedByTheProfile) {
    IESScene scene(narrowBeam());
    scene.place(Matrix(1.0f), Vector(0.0f, 0.0f, 3.0f));
    scene.begin();
    // u1 = 1 points the photon straight down, u1 = 0 straight up (dark).
    for (float u1 : {1.0f, 0.0f}) {
        const float script[] = {u1, 0.0f, 0.5f, 0.5f};
        QuilContext sc;
        sc.rayFlags = 0x400;
        sc.dmcValues = script;
        sc.dmcCount = 4;
        scene.light->emitPhoton(sc, 0.5f);
        EXPECT_EQ(sc.dmcNext, 4) << u1;
        EXPECT_EQ(sc.rayOrigin, TracePoint(0.0, 0.0, 3.0));
        EXPECT_NEAR(sc.rayDir.z, 1.0f - 2.0f * u1, 1e-6f);
        EXPECT_NEAR(sc.photonPower.g, u1 * 100.0f / PI_F * 0.5f * 2.0f, 1e-3f) << u1;
    }
}

TEST(IESLight, SoftShadowsFromTheLuminousDisc) {
    IESScene scene(writeFile("disc.ies", typeCProfile("0 90 180", "0", 3, 1, "100 100 100", 1, "-0.5 0 0")));
    scene.place(Matrix(1.0f), Vector(0.0f, 0.0f, 3.0f));
    scene.set("soft_shadows", ParamItem::fromBool(true));
    scene.set("shadowSubdivs", ParamItem::fromInt(3));
    scene.begin();
    ScriptedOccluder clear{Color()};
    scene.lightAt(TracePoint(), Vector(0.0f, 0.0f, 1.0f), 0.0, &clear);
    ASSERT_EQ(clear.rays.size(), 9u);
    for (const QuilContext& ray : clear.rays) {
        const Vector end = (ray.rayOrigin + ray.raySpan).toVector();
        EXPECT_NEAR(end.z, 3.0f, 1e-5f);
        EXPECT_LE(std::hypot(end.x, end.y), 0.25f + 1e-5f);
    }
}

TEST(IESLight, GpuRecordCarriesTheProfile) {
    IESScene scene(writeFile("gpu.ies", typeCProfile("0 45 90", "0 90", 3, 2, "1 2 3 4 5 6")));
    scene.place(Matrix(Vector(2, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(1.0f, 2.0f, 3.0f));
    scene.set("shadowBias", ParamItem::fromFloat(0.5f));
    scene.begin();
    auto* rt = scene.part<RTLightInterface>(LightInterfaceIDs::RTLight);
    RTLightRecord* record = rt->getRTLightData();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, 5);
    EXPECT_EQ(record->size, 4 * (31 + 23 + 2 + 3 + 6 + 30 + 30));
    EXPECT_EQ(recordInt(record, 0), 5);
    const float head[] = {1, 2, 3, 0.5f, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1};
    for (int word = 1; word <= 14; ++word)
        EXPECT_EQ(recordFloat(record, word), head[word - 1]) << word;
    EXPECT_EQ(recordInt(record, 15), 31);
    const float tail[] = {1, 1, 1, 0.5f, 1, 1, 2, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int word = 16; word <= 30; ++word)
        EXPECT_EQ(recordFloat(record, word), tail[word - 16]) << word;
    EXPECT_EQ(recordFloat(record, 31), 1.0f);  // the profile block: type C
    EXPECT_EQ(recordFloat(record, 31 + 3), 54.0f);
    rt->freeRTLightData(record);
}

TEST(IESLight, SharedProfilesLightEveryDirection) {
    const std::string folder = QUIL_IES_PROFILES "/";
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        GTEST_SKIP() << "no shared profiles";
    int profiles = 0;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".ies") != 0)
            continue;
        ++profiles;
        IESScene scene(folder + name);
        scene.begin();
        EXPECT_TRUE(scene.errors().empty()) << name;
        for (int i = 0; i < 400; ++i) {
            const float z = 1.0f - 2.0f * (float(i) + 0.5f) / 400.0f;
            const float r = std::sqrt(1.0f - z * z), phi = 2.39996323f * float(i);
            const Vector d(r * std::cos(phi), r * std::sin(phi), z);
            const Color c = scene.lightAt(TracePoint(d * 3.0f), -d);
            EXPECT_TRUE(std::isfinite(c.r) && c.r >= 0.0f) << name << " direction " << i;
        }
    }
    closedir(dir);
    EXPECT_GT(profiles, 0);
}

}  // namespace
