// The GI settings: GI, brute force, irradiance map, photon map, light cache, caustics and the
// light tree, with the file names they hand the core and the records they fill.
#include <gtest/gtest.h>

#include <string>

#include "SettingsTestSupport.h"
#include "qutils/GISettingsRecords.h"
#include "qutils/MaterialSettings.h"
#include "qutils/QuilRenderer.h"

namespace gisettingstest {

using namespace settingstest;

using Values = std::vector<std::pair<const char*, ParamItem>>;

// These four helpers wrap a literal in a ParamItem of one fixed kind, so the tables below show the
// type of a parameter beside its value.
ParamItem i(int v) { return ParamItem::fromInt(v); }
ParamItem f(float v) { return ParamItem::fromFloat(v); }
ParamItem b(bool v) { return ParamItem::fromBool(v); }
ParamItem s(const char* v) { return ParamItem::fromString(v); }

// Sets the whole table first and then runs a single renderBegin, so the plug-in sees the values
// together. Seeds that a test wants kept or overwritten must be in the sequence data before this
// call. It runs neither frameBegin nor renderEnd; tests that need them call them afterwards.
void setUp(LoadedSettings& settings, const Values& values) {
    for (const auto& [name, value] : values) settings.set(name, value);
    settings.renderBegin();
}

// Building a std::string from a null pointer is undefined, so null becomes a visible "(null)". A
// field that was left null then fails the comparison with a readable message and does not crash
// the run.
std::string text(const char* p) { return p ? p : "(null)"; }

// The values go in by name and come out in two places: the gi block of the sequence data and the
// copy held by the MaterialSettings record. The two caustics switches get opposite values, so a
// swap of the two fields would show.
TEST(SettingsGI, EveryParameterReachesItsFieldAndTheMaterialsRecord) {
    LoadedSettings g("SettingsGI");
    MaterialSettings materials;
    // The sequence data gets a pointer to a local. The local is declared after the scene and so
    // dies before it, which is why the test unlists it at the end.
    g.sequence().addInterface(&materials, 0);
    // Two seeds for fields this plug-in must leave alone. No parameter in the table names them, so
    // 31 and 77 have to be there unchanged after set-up.
    g.sequence().gi.coreGIState = 31;
    g.sequence().gi.bruteForceSubdivs = 77;
    setUp(g, {{"on", b(true)}, {"refract_caustics", b(false)}, {"reflect_caustics", b(true)},
              {"saturation", f(0.5f)}, {"contrast", f(1.5f)}, {"contrast_base", f(0.25f)},
              {"primary_engine", i(3)}, {"primary_multiplier", f(0.75f)}, {"secondary_engine", i(1)},
              {"secondary_multiplier", f(2.5f)}, {"ray_distance_on", b(true)}, {"ray_distance", f(2e9f)},
              {"ao_on", b(true)}, {"ao_amount", f(0.3f)}, {"ao_radius", f(4.0f)}, {"ao_subdivs", i(12)}});
    const QuilSequenceData::GI& m = g.sequence().gi;
    // Gathering the integer fields into a vector lets one comparison cover the group and print the
    // whole of it on failure. The expected numbers follow the order of the fields here, not the
    // order of the table above: refraction, 0, comes before reflection, 1.
    EXPECT_EQ((std::vector<int>{m.on, m.refractCaustics, m.reflectCaustics, m.primaryEngine, m.secondaryEngine,
                                m.aoOn, m.aoSubdivs, m.rayDistanceOn}),
              (std::vector<int>{1, 0, 1, 3, 1, 1, 12, 1}));
    // Limits of the UI hints are not applied: 2.5 and 2e9 pass unchanged.
    EXPECT_EQ((std::vector<float>{m.saturation, m.contrast, m.contrastBase, m.primaryMultiplier,
                                  m.secondaryMultiplier, m.aoRadius, m.aoAmount, m.rayDistance}),
              (std::vector<float>{0.5f, 1.5f, 0.25f, 0.75f, 2.5f, 4.0f, 0.3f, 2e9f}));
    EXPECT_EQ(m.coreGIState, 31);
    EXPECT_EQ(m.bruteForceSubdivs, 77) << "the brute-force pair is SettingsDMCGI's";
    // Here reflection comes before refraction, the reverse of the sequence check above, so the
    // expected 1 and 0 change places too.
    EXPECT_EQ((std::vector<int>{materials.gi.on, materials.gi.reflectCaustics, materials.gi.refractCaustics,
                                materials.gi.rayDistanceOn}),
              (std::vector<int>{1, 1, 0, 1}));
    EXPECT_EQ(materials.gi.rayDistance, 2e9f);
    g.sequence().removeInterface(&materials);
}

// This plug-in fills two fields of the same gi block that SettingsGI writes, which is why each of
// the two has to keep to its own fields. The subdivision count is checked in the materials record
// as well, the depth just in the sequence data.
TEST(SettingsDMCGI, BruteForcePairAndTheMaterialsRecord) {
    LoadedSettings g("SettingsDMCGI");
    MaterialSettings materials;
    g.sequence().addInterface(&materials, 0);
    setUp(g, {{"subdivs", i(24)}, {"depth", i(5)}});
    EXPECT_EQ(g.sequence().gi.bruteForceSubdivs, 24);
    EXPECT_EQ(g.sequence().gi.bruteForceDepth, 5);
    EXPECT_EQ(materials.dmcGI.subdivs, 24);
    g.sequence().removeInterface(&materials);
}

// Covers three kinds of field in one block: those that follow a parameter, one that is set to 0 at
// set-up, and one that set-up must not touch.
TEST(SettingsIrradianceMap, EveryParameterReachesItsFieldAndTheConstantIsCleared) {
    LoadedSettings g("SettingsIrradianceMap");
    MaterialSettings materials;
    g.sequence().addInterface(&materials, 0);
    // A non-zero seed, so that the 0 expected later has to be written by the plug-in and cannot be
    // a leftover default.
    g.sequence().irradianceMap.cleared = 9;
    // The opposite case: 17 must come through set-up unchanged.
    g.sequence().irradianceMap.coreMapState = 17;
    setUp(g, {{"min_rate", i(-4)}, {"max_rate", i(1)}, {"subdivs", i(70)}, {"interp_samples", i(30)},
              {"calc_interp_samples", i(10)}, {"interp_frames", i(3)}, {"color_threshold", f(0.4f)},
              {"normal_threshold", f(0.2f)}, {"distance_threshold", f(0.3f)}, {"detail_enhancement", b(true)},
              {"detail_radius", f(40.0f)}, {"detail_subdivs_mult", f(0.5f)}, {"detail_scale", i(1)},
              {"randomize_samples", i(0)}, {"interpolation_mode", i(2)}, {"lookup_mode", i(0)}, {"mode", i(2)},
              {"dont_delete", b(false)}, {"file", s("in.qumap")}, {"show_samples", b(true)},
              {"show_calc_phase", b(false)}, {"show_direct_light", b(true)}, {"multiple_views", b(true)},
              {"multipass", b(false)}, {"check_sample_visibility", b(true)}, {"auto_save", b(true)},
              {"auto_save_file", s("out.qumap")}});
    const QuilSequenceData::IrradianceMap& m = g.sequence().irradianceMap;
    // Two entries do not come from the table. The 0 in seventeenth place is the cleared field,
    // seeded with 9, and the 17 in twentieth place is the core's state, which kept its seed.
    EXPECT_EQ((std::vector<int>{m.minRate, m.maxRate, m.subdivs, m.interpSamples, m.calcInterpSamples,
                                m.showSamples, m.interpolationMode, m.mode, m.dontDelete, m.randomizeSamples,
                                m.showCalcPhase, m.showDirectLight, m.multipass, m.autoSave, m.lookupMode,
                                m.checkSampleVisibility, m.cleared, m.detailEnhancement, m.detailScale,
                                m.coreMapState, m.interpFrames, m.multipleViews}),
              (std::vector<int>{-4, 1, 70, 30, 10, 1, 2, 2, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 1, 17, 3, 1}));
    EXPECT_EQ((std::vector<float>{m.colorThreshold, m.normalThreshold, m.distanceThreshold, m.detailRadius,
                                  m.detailSubdivsMult}),
              (std::vector<float>{0.4f, 0.2f, 0.3f, 40.0f, 0.5f}));
    EXPECT_EQ(text(m.file), "in.qumap");
    EXPECT_EQ(text(m.autoSaveFile), "out.qumap");
    // The materials record repeats six of the values. They are compared with the same numbers as
    // the sequence fields, so the two copies cannot drift apart unnoticed.
    EXPECT_EQ((std::vector<int>{materials.irradianceMap.minRate, materials.irradianceMap.maxRate,
                                materials.irradianceMap.subdivs, materials.irradianceMap.interpSamples,
                                materials.irradianceMap.multipass, materials.irradianceMap.interpolationMode}),
              (std::vector<int>{-4, 1, 70, 30, 0, 2}));
    // The constant field is written at every set-up, whatever it held.
    g.renderEnd();
    // The field was already 0 from the first set-up. Changing it to -3 between the two means that
    // the 0 below can come only from the second renderBegin.
    g.sequence().irradianceMap.cleared = -3;
    g.renderBegin();
    EXPECT_EQ(g.sequence().irradianceMap.cleared, 0);
    g.sequence().removeInterface(&materials);
}

// Needs no extra record: the checks look at the photonMap block alone. The automatic search
// distance is switched off and convex hull on, so the switches do not all share one value.
TEST(SettingsPhotonMap, EveryParameterReachesItsField) {
    LoadedSettings g("SettingsPhotonMap");
    setUp(g, {{"bounces", i(4)}, {"max_photons", i(60)}, {"prefilter", b(true)}, {"prefilter_samples", i(20)},
              {"mode", i(1)}, {"file", s("global.qupm")}, {"auto_search_distance", b(false)},
              {"search_distance", f(12.5f)}, {"convex_hull_estimate", b(true)}, {"dont_delete", b(false)},
              {"auto_save", b(true)}, {"auto_save_file", s("saved.qupm")}, {"store_direct_light", b(false)},
              {"multiplier", f(2.0f)}, {"max_density", f(0.5f)}, {"retrace_corners", f(0.1f)},
              {"retrace_bounces", i(3)}, {"show_calc_phase", b(true)}});
    const QuilSequenceData::PhotonMap& m = g.sequence().photonMap;
    EXPECT_EQ((std::vector<int>{m.bounces, m.maxPhotons, m.prefilter, m.prefilterSamples, m.mode,
                                m.autoSearchDistance, m.convexHullEstimate, m.dontDelete, m.autoSave,
                                m.retraceBounces, m.storeDirectLight, m.showCalcPhase}),
              (std::vector<int>{4, 60, 1, 20, 1, 0, 1, 0, 1, 3, 0, 1}));
    // The floats are compared exactly. That holds because the values are passed on as given; a
    // scale or unit change in the plug-in would show here.
    EXPECT_EQ((std::vector<float>{m.searchDistance, m.multiplier, m.retraceCorners, m.maxDensity}),
              (std::vector<float>{12.5f, 2.0f, 0.1f, 0.5f}));
    EXPECT_EQ(text(m.file), "global.qupm");
    EXPECT_EQ(text(m.autoSaveFile), "saved.qupm");
}

// The parameters split over two targets. The two retrace values go to the LightCacheRetrace
// record, while the rest of the table lands in the lightCache block.
TEST(SettingsLightCache, EveryParameterReachesItsFieldAndTheRetraceRecord) {
    LoadedSettings g("SettingsLightCache");
    LightCacheRetrace retrace;
    g.sequence().addInterface(&retrace, 0);
    // Both elements of the core's state are seeded with different numbers, so overwriting or
    // exchanging them would show in the comparison below.
    g.sequence().lightCache.coreCacheState[0] = 5;
    g.sequence().lightCache.coreCacheState[1] = 6;
    setUp(g, {{"subdivs", i(1000)}, {"sample_size", f(0.01f)}, {"filter_type", i(2)}, {"filter_samples", i(7)},
              {"filter_size", f(0.1f)}, {"prefilter", b(true)}, {"prefilter_samples", i(40)}, {"depth", i(50)},
              {"show_calc_phase", b(false)}, {"store_direct_light", b(false)}, {"world_scale", b(true)},
              {"mode", i(2)}, {"file", s("lc.qulc")}, {"dont_delete", b(false)}, {"auto_save", b(false)},
              {"auto_save_file", s("lc-out.qulc")}, {"num_passes", i(8)}, {"use_for_glossy_rays", b(true)},
              {"adaptive_sampling", b(true)}, {"multiple_views", b(true)}, {"retrace_enabled", b(true)},
              {"retrace_threshold", f(2.5f)}});
    const QuilSequenceData::LightCache& c = g.sequence().lightCache;
    EXPECT_EQ((std::vector<int>{c.subdivs, c.filterType, c.depth, c.showCalcPhase, c.storeDirectLight,
                                c.worldScale, c.mode, c.dontDelete, c.autoSave, c.filterSamples, c.prefilter,
                                c.prefilterSamples, c.useForGlossyRays, c.numPasses, c.adaptiveSampling,
                                c.coreCacheState[0], c.coreCacheState[1], c.multipleViews}),
              (std::vector<int>{1000, 2, 50, 0, 0, 1, 2, 0, 0, 7, 1, 40, 1, 8, 1, 5, 6, 1}));
    EXPECT_EQ(c.sampleSize, 0.01f);
    EXPECT_EQ(c.filterSize, 0.1f);
    EXPECT_EQ(text(c.file), "lc.qulc");
    // auto_save is false in the table, yet the name still arrives: the switch and the file name
    // are handed over independently of each other.
    EXPECT_EQ(text(c.autoSaveFile), "lc-out.qulc");
    EXPECT_EQ(retrace.enabled, 1);
    EXPECT_EQ(retrace.threshold, 2.5f);
    g.sequence().removeInterface(&retrace);
}

// Retracing is switched on here with no record to receive it. The plug-in has to skip that part
// without a message and still fill the block, so the absence of the record must not end the set-up
// early.
TEST(SettingsLightCache, WithoutTheRetraceRecordTheBlockIsStillWritten) {
    LoadedSettings g("SettingsLightCache");
    setUp(g, {{"subdivs", i(250)}, {"multiple_views", b(true)}, {"retrace_enabled", b(true)}});
    EXPECT_EQ(g.sequence().lightCache.subdivs, 250);
    EXPECT_EQ(g.sequence().lightCache.multipleViews, 1);
    EXPECT_TRUE(g.messages().empty());
}

// Like the light cache, this block takes two file names; in addition the on switch is copied to
// the materials record.
TEST(SettingsCaustics, EveryParameterReachesItsFieldAndTheMaterialsRecord) {
    LoadedSettings g("SettingsCaustics");
    MaterialSettings materials;
    g.sequence().addInterface(&materials, 0);
    setUp(g, {{"on", b(true)}, {"max_photons", i(90)}, {"search_distance", f(3.0f)}, {"max_density", f(0.2f)},
              {"multiplier", f(4.0f)}, {"mode", i(1)}, {"file", s("c.qupm")}, {"dont_delete", b(false)},
              {"auto_save", b(true)}, {"auto_save_file", s("c-out.qupm")}, {"show_calc_phase", b(true)}});
    const QuilSequenceData::Caustics& c = g.sequence().caustics;
    EXPECT_EQ((std::vector<int>{c.on, c.maxPhotons, c.mode, c.dontDelete, c.autoSave, c.showCalcPhase}),
              (std::vector<int>{1, 90, 1, 0, 1, 1}));
    EXPECT_EQ((std::vector<float>{c.searchDistance, c.multiplier, c.maxDensity}),
              (std::vector<float>{3.0f, 4.0f, 0.2f}));
    EXPECT_EQ(text(c.file), "c.qupm");
    EXPECT_EQ(text(c.autoSaveFile), "c-out.qupm");
    EXPECT_EQ(materials.caustics.on, 1);
    g.sequence().removeInterface(&materials);
}

// Where each plug-in's file names land in the sequence data.
struct FileFields {
    // The two accessors are plain function pointers, which the captureless lambdas below convert
    // to. They read the field at the time of the call, so one entry serves several scenes and also
    // works after a second set-up.
    const char* plugin;
    const char* (*file)(QuilSequenceData&);
    const char* (*autoSaveFile)(QuilSequenceData&);
};
const FileFields fileFields[] = {
    {"SettingsIrradianceMap", [](QuilSequenceData& d) { return d.irradianceMap.file; },
     [](QuilSequenceData& d) { return d.irradianceMap.autoSaveFile; }},
    {"SettingsPhotonMap", [](QuilSequenceData& d) { return d.photonMap.file; },
     [](QuilSequenceData& d) { return d.photonMap.autoSaveFile; }},
    {"SettingsLightCache", [](QuilSequenceData& d) { return d.lightCache.file; },
     [](QuilSequenceData& d) { return d.lightCache.autoSaveFile; }},
    {"SettingsCaustics", [](QuilSequenceData& d) { return d.caustics.file; },
     [](QuilSequenceData& d) { return d.caustics.autoSaveFile; }},
};

// An unset name and one given as empty text must both end as null, so the core has a single test
// for "no file".
TEST(GIFileNames, EmptyOrAbsentNamesGiveNullPointers) {
    for (const FileFields& fields : fileFields) {
        SCOPED_TRACE(fields.plugin);
        LoadedSettings absent(fields.plugin);
        // The seed goes into all four blocks, so the loop body need not know which one the current
        // plug-in fills. Without it, a null that was there from the start would pass as one that
        // was written.
        absent.sequence().irradianceMap.file = absent.sequence().photonMap.file = "stale";
        absent.sequence().lightCache.file = absent.sequence().caustics.file = "stale";
        absent.renderBegin();
        EXPECT_EQ(fields.file(absent.sequence()), nullptr);
        EXPECT_EQ(fields.autoSaveFile(absent.sequence()), nullptr);

        // A fresh scene, so the nulls checked below cannot be left over from the absent case.
        LoadedSettings empty(fields.plugin);
        setUp(empty, {{"file", s("")}, {"auto_save_file", s("")}});
        EXPECT_EQ(fields.file(empty.sequence()), nullptr);
        EXPECT_EQ(fields.autoSaveFile(empty.sequence()), nullptr);
    }
}

// Pins down the lifetime of the pointer a plug-in puts into the sequence data: it must stay
// readable while parameters are cached again, and a new set-up replaces it. Handing out the
// pointer of the cached string itself would break this.
TEST(GIFileNames, AHandedTextOutlivesReCachingUntilTheNextSequence) {
    for (const FileFields& fields : fileFields) {
        SCOPED_TRACE(fields.plugin);
        LoadedSettings g(fields.plugin);
        setUp(g, {{"auto_save_file", s("first.qumap")}});
        // The raw pointer is kept on purpose across the parameter change and the frame begin, and
        // is read again there.
        const char* first = fields.autoSaveFile(g.sequence());
        ASSERT_EQ(text(first), "first.qumap");
        // The core's frame begin re-caches the changed string; the handed text stays.
        g.set("auto_save_file", s("second.qumap"));
        g.frameBegin();
        EXPECT_STREQ(first, "first.qumap");
        g.renderEnd();
        g.renderBegin();
        const char* second = fields.autoSaveFile(g.sequence());
        // Compares addresses only. The old text need not exist after the second renderBegin, so
        // first must not be read from here on.
        EXPECT_NE(second, first);
        EXPECT_EQ(text(second), "second.qumap");
    }
}

// The values are read back through the record's getSettings, not from the sequence data. In the
// second case the tree is off with quality 2, and the quality still has to arrive: the switch does
// not blank the rest.
TEST(SettingsLightTree, PassesItsBlockToTheRecord) {
    struct Case {
        bool on;
        int solids, quality;
        LightTreeBlock expected;
    };
    for (const Case& c : {Case{true, 2, 1, {1, 2, 1}}, Case{false, 0, 2, {0, 0, 2}}}) {
        LoadedSettings g("SettingsLightTree");
        LightTreeSettings record;
        g.sequence().addInterface(&record, 0);
        setUp(g, {{"on", b(c.on)}, {"solids_enabled", i(c.solids)}, {"build_quality", i(c.quality)}});
        const LightTreeBlock got = record.getSettings();
        EXPECT_EQ(got.enabled, c.expected.enabled) << c.on;
        EXPECT_EQ(got.solidsMode, c.expected.solidsMode) << c.on;
        EXPECT_EQ(got.buildQuality, c.expected.buildQuality) << c.on;
        // The record lives for one pass of the loop and dies before the scene, so it is unlisted
        // before the pass ends.
        g.sequence().removeInterface(&record);
    }
    // Without a record to fill, set-up must stay quiet, unlike the image-format plug-ins, which
    // report an absent record.
    LoadedSettings without("SettingsLightTree");
    setUp(without, {{"on", b(true)}});
    EXPECT_TRUE(without.messages().empty());
}

}  // namespace gisettingstest
