// SettingsEnvironment's records: the background groups and their fallbacks, the frame colours,
// the environment volumes and what render end leaves.
#include <gtest/gtest.h>

#include "qutils/EnvironmentRecords.h"
#include "qutils/MaterialServices.h"
#include "settings/plugins/tests/SettingsTestSupport.h"

using namespace settingstest;

namespace envsettings {
namespace {

// The least a plug-in needs to be taken as an environment volume: it offers the volumetric
// interface and names itself as the owner.
class TestVolume : public PluginBase, public VolumetricInterface {
public:
    TestVolume() { addInterface(static_cast<VolumetricInterface*>(this), 0); }
    // Mirrors the constructor, so the interface list does not keep a pointer to this part of the
    // object while the base is being destroyed.
    ~TestVolume() override { removeInterface(static_cast<VolumetricInterface*>(this)); }
    PluginBase* getPlugin() override { return this; }
};

// Offers the two records that the settings fill, the background map and the volume list, as the
// core would. Tests that need one of them absent use LoadedSettings directly.
struct Environment : LoadedSettings {
    Environment() : LoadedSettings("SettingsEnvironment") {
        sequence().addInterface(&background, 0);
        sequence().addInterface(&volumes, 0);
    }
    // Both records are members and die before the base that holds the sequence, so they are
    // unregistered first.
    ~Environment() {
        sequence().removeInterface(&background);
        sequence().removeInterface(&volumes);
    }
    BackgroundMap background;
    EnvironmentVolumeList volumes;
};

const Color red(1, 0, 0), green(0, 1, 0), blue(0, 0, 1);

// GI falls back to the background, reflection to the background, and refraction to reflection.
// With a red background and a green reflection only, GI is therefore red while refraction is
// green. The same colours must appear in the background record and in the frame data.
TEST(EnvironmentSettings, AbsentOverridesFallBackToTheBackgroundOrToReflection) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, ParamItem>> params;
        Color gi, reflection, refraction;
    } cases[] = {
        {"background only", {{"bg_color", ParamItem::fromColor(red)}}, red, red, red},
        {"reflection only",
         {{"bg_color", ParamItem::fromColor(red)}, {"reflect_color", ParamItem::fromColor(green)}},
         red,
         green,
         green},
        {"all",
         {{"bg_color", ParamItem::fromColor(red)},
          {"gi_color", ParamItem::fromColor(blue)},
          {"reflect_color", ParamItem::fromColor(green)},
          {"refract_color", ParamItem::fromColor(blue)}},
         blue,
         green,
         blue},
    };
    for (Case& c : cases) {
        Environment env;
        ASSERT_TRUE(env.loaded);
        // Parameters go in before renderBegin, since the records are filled from there on.
        for (auto& p : c.params) env.set(p.first, p.second);
        env.renderBegin();
        env.frameBegin();
        const BackgroundMap& map = env.background;
        EXPECT_EQ(map.background.color, red) << c.name;
        EXPECT_EQ(map.gi.color, c.gi) << c.name;
        EXPECT_EQ(map.reflection.color, c.reflection) << c.name;
        EXPECT_EQ(map.refraction.color, c.refraction) << c.name;
        // Without texture parameters each group must hold a null texture and a neutral multiplier
        // of 1, so that only the colour counts.
        for (const BackgroundMap::Group* g : {&map.background, &map.gi, &map.reflection, &map.refraction}) {
            EXPECT_EQ(g->texture, nullptr) << c.name;
            EXPECT_EQ(g->multiplier, 1.0f) << c.name;
        }
        const auto& frame = env.frame().environment;
        EXPECT_EQ(frame.background, red) << c.name;
        EXPECT_EQ(frame.gi, c.gi) << c.name;
        EXPECT_EQ(frame.reflection, c.reflection) << c.name;
        EXPECT_EQ(frame.refraction, c.refraction) << c.name;
        // No case sets a light level, so the frame must get the white default.
        EXPECT_EQ(frame.globalLightLevel, Color(1, 1, 1)) << c.name;
        EXPECT_TRUE(env.messages().empty()) << c.name;
        env.renderEnd();
    }
}

// A texture falls back together with its multiplier: reflection takes the background's texture and
// its 2, while refraction has both of its own and keeps 3.
TEST(EnvironmentSettings, TexturesFollowTheirOwnFallbacksAndRenderEndDropsThem) {
    Environment env;
    env.set("bg_tex", ParamItem::fromAColor(AColor(Color(0.5f, 0.5f, 0.5f), 1.0f)));
    env.set("bg_tex_mult", ParamItem::fromFloat(2.0f));
    env.set("refract_tex", ParamItem::fromAColor(AColor(blue, 1.0f)));
    env.set("refract_tex_mult", ParamItem::fromFloat(3.0f));
    env.set("bg_color", ParamItem::fromColor(green));
    env.renderBegin();
    const BackgroundMap& map = env.background;
    ASSERT_NE(map.background.texture, nullptr);
    ASSERT_NE(map.refraction.texture, nullptr);
    // Compared by address, so sharing a texture through a fallback can be told from having one of
    // its own.
    EXPECT_NE(map.refraction.texture, map.background.texture);
    EXPECT_EQ(map.reflection.texture, map.background.texture);
    EXPECT_EQ(map.gi.texture, map.background.texture);
    EXPECT_EQ(map.reflection.multiplier, 2.0f);
    EXPECT_EQ(map.refraction.multiplier, 3.0f);

    // The record's evaluation: the group the ray selects, its texture times its multiplier.
    QuilContext* rc = env.host.getRenderer().getShadeContext(0);
    // The refraction flag selects the refraction group: blue times 3 gives (0, 0, 3). Without
    // flags the background group answers with 0.5 times 2, which is white. In both cases the
    // texture replaces the green colour.
    rc->rayFlags = QuilContext::RAY_REFRACT;
    EXPECT_EQ(env.background.evaluate(*rc), Color(0, 0, 3));
    rc->rayFlags = 0;
    EXPECT_EQ(env.background.evaluate(*rc), Color(1, 1, 1));

    // Render end must clear the texture pointers in all four groups, including those that came
    // from a fallback, while the colours stay as they were written. Refraction is green here
    // because no reflection or refraction colour was given.
    env.renderEnd();
    for (const BackgroundMap::Group* g : {&map.background, &map.gi, &map.reflection, &map.refraction})
        EXPECT_EQ(g->texture, nullptr);
    EXPECT_EQ(map.background.color, green);
    EXPECT_EQ(map.refraction.color, green);
}

TEST(EnvironmentSettings, AMissingBackgroundRecordIsReportedAndVolumesStillGoIn) {
    // LoadedSettings is used bare so that the sequence has no background record; only the volume
    // list is added.
    LoadedSettings env("SettingsEnvironment");
    EnvironmentVolumeList volumes;
    env.sequence().addInterface(&volumes, 0);
    TestVolume fog;
    env.set("environment_volume", ParamItem::fromPlugin(&fog));
    env.renderBegin();
    // The whole message list is compared, so a second message would fail the test as well.
    EXPECT_EQ(env.messages(), std::vector<std::string>{"[EnvironmentSettings] Cannot get EXT_SDATA_BGMAP interface.\n"});
    EXPECT_EQ(volumes.volumes, std::vector<QuilVolume*>{VolumetricInterface::volumeOf(&fog)});
    env.renderEnd();
    EXPECT_TRUE(volumes.volumes.empty());
    // The list was declared after env and is destroyed before it, so the sequence must drop its
    // pointer here.
    env.sequence().removeInterface(&volumes);
}

// The parameter may hold a single plug-in or a list of them. List order is kept, and an entry
// without the interface is left out without a gap: fog, plain, haze gives fog, haze.
TEST(EnvironmentSettings, VolumesComeAsOnePluginOrAListAndLeaveAtRenderEnd) {
    TestVolume fog, haze;
    PluginBase plain;  // no volumetric interface: skipped
    struct Case {
        const char* name;
        ParamItem value;
        std::vector<QuilVolume*> expected;
    } cases[] = {
        {"one plug-in", ParamItem::fromPlugin(&fog), {VolumetricInterface::volumeOf(&fog)}},
        {"a list",
         ParamItem::list({ParamItem::fromPlugin(&fog), ParamItem::fromPlugin(&plain), ParamItem::fromPlugin(&haze)}),
         {VolumetricInterface::volumeOf(&fog), VolumetricInterface::volumeOf(&haze)}},
    };
    for (Case& c : cases) {
        Environment env;
        // Stands for a volume that was in the list beforehand. The settings must append behind it
        // and, at render end, take out only what they added, so clearing the whole list would fail
        // here.
        QuilVolume other;
        env.volumes.volumes.push_back(&other);  // the core's own stays
        env.set("environment_volume", c.value);
        env.renderBegin();
        std::vector<QuilVolume*> expected = {&other};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(env.volumes.volumes, expected) << c.name;
        env.renderEnd();
        EXPECT_EQ(env.volumes.volumes, std::vector<QuilVolume*>{&other}) << c.name;
    }
}

// Zero objects must create no record at all, so users of it have to expect null. With two objects
// it exists after renderBegin and is gone again after renderEnd.
TEST(EnvironmentSettings, TheRecordExistsOnlyWithEnvironmentObjectsAndOnlyUntilRenderEnd) {
    for (int objects : {0, 2}) {
        Environment env;
        env.set("num_environment_objects", ParamItem::fromInt(objects));
        env.renderBegin();
        auto* record = static_cast<SequenceDataEnvironmentGeometry*>(
            env.sequence().getInterface(SequenceDataEnvironmentGeometry::interfaceID));
        EXPECT_EQ(record != nullptr, objects != 0) << objects;
        if (record) {
            EXPECT_STREQ(record->getInterfaceName(), "EXT_SDATA_ENVIRONMENTGEOMETRY");
            // The record has no owning plug-in, so callers must not rely on getPlugin to find one.
            EXPECT_EQ(record->getPlugin(), nullptr);
            EXPECT_NE(record->getRayServer(), nullptr);
        }
        env.renderEnd();
        EXPECT_EQ(env.sequence().getInterface(SequenceDataEnvironmentGeometry::interfaceID), nullptr);
    }
}

}  // namespace
}  // namespace envsettings
