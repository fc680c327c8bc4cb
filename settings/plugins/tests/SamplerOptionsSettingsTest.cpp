// The settings that only copy their values into the sequence data (and, for colour mapping, the
// frame data): image sampler, DMC sampler, colour mapping, options and raycaster.
#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "qutils/LightingSettings.h"
#include "qutils/MaterialSettings.h"
#include "qutils/QuilRenderer.h"

namespace {

using namespace settingstest;

using Values = std::vector<std::pair<const char*, ParamItem>>;

// Each helper fixes the item's type by the factory it calls: f(0.5f) gives a float item, b(true) a
// bool one. A local variable named i, f or b would hide the helper of that name within its scope.
ParamItem i(int v) { return ParamItem::fromInt(v); }
ParamItem f(float v) { return ParamItem::fromFloat(v); }
ParamItem b(bool v) { return ParamItem::fromBool(v); }

// Runs a sequence set-up and a frame of the plug-in with the values.
void setUp(LoadedSettings& s, const Values& values) {
    // The values go in first, in list order, so both begin calls run with them in place.
    // Parameters missing from the list are not touched here. Once this returns, a test can read
    // the sequence data as well as the frame data.
    for (const auto& [name, value] : values) s.set(name, value);
    s.renderBegin();
    s.frameBegin();
}

TEST(SettingsImageSampler, EveryParameterReachesItsField) {
    LoadedSettings s("SettingsImageSampler");
    // No parameter in the list below corresponds to coreSamplerState. The 77 put here must still
    // be there afterwards, which shows that the plug-in leaves this field alone.
    s.sequence().imageSampler.coreSamplerState = 77;
    // Apart from dmc_show_samples, each value differs from the default in the plug-in's listing
    // (fixed_subdivs is 3 against 1, for example), so copying the defaults instead of the values
    // set would fail the test.
    setUp(s, {{"type", i(2)}, {"fixed_subdivs", i(3)}, {"dmc_minSubdivs", i(2)}, {"dmc_maxSubdivs", i(9)},
              {"dmc_threshold", f(0.02f)}, {"dmc_show_samples", b(false)}, {"subdivision_minRate", i(-2)},
              {"subdivision_maxRate", i(3)}, {"subdivision_jitter", b(false)}, {"subdivision_threshold", f(0.3f)},
              {"subdivision_edges", b(true)}, {"subdivision_normals", b(true)},
              {"subdivision_normals_threshold", f(0.2f)}, {"subdivision_show_samples", b(true)}});
    const QuilSequenceData::ImageSampler& m = s.sequence().imageSampler;
    EXPECT_EQ(m.type, 2);
    EXPECT_EQ(m.fixedSubdivs, 3);
    EXPECT_EQ(m.dmcMinSubdivs, 2);
    EXPECT_EQ(m.dmcMaxSubdivs, 9);
    // Exact comparison works for the floats because both sides come from the same literal and the
    // value is only copied; arithmetic on the way could break it.
    EXPECT_EQ(m.dmcThreshold, 0.02f);
    EXPECT_EQ(m.subdivMinRate, -2);
    EXPECT_EQ(m.subdivMaxRate, 3);
    EXPECT_EQ(m.subdivThreshold, 0.3f);
    EXPECT_EQ(m.subdivJitter, 0);
    // Type 2 takes this from subdivision_show_samples (true), not from dmc_show_samples (false),
    // hence 1.
    EXPECT_EQ(m.showSamples, 1);
    EXPECT_EQ(m.subdivEdges, 1);
    EXPECT_EQ(m.coreSamplerState, 77);
    EXPECT_EQ(m.subdivNormals, 1);
    EXPECT_EQ(m.subdivNormalsThreshold, 0.2f);
}

TEST(SettingsImageSampler, ShowSamplesFollowsTheChosenSamplerAndBothThresholdsAreWritten) {
    struct Case {
        int type, showSamples;
    };
    // In each case the DMC flag is true and the subdivision flag false, so 1 can only come from
    // the DMC flag. Type 1 reads that flag; type 2 reads the subdivision flag and gives 0; types 0
    // and 7 must give 0 as well.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 0}, Case{7, 0}}) {
        LoadedSettings s("SettingsImageSampler");
        // Starting from 5, which is neither of the expected results, proves that a 0 was written
        // and not just left over.
        s.sequence().imageSampler.showSamples = 5;
        setUp(s, {{"type", i(c.type)}, {"dmc_show_samples", b(true)}, {"subdivision_show_samples", b(false)},
                  {"dmc_threshold", f(0.5f)}, {"subdivision_threshold", f(0.25f)}});
        EXPECT_EQ(s.sequence().imageSampler.showSamples, c.showSamples) << c.type;
        // Neither threshold depends on the type: 0.5 and 0.25 arrive in their own fields in all
        // four cases.
        EXPECT_EQ(s.sequence().imageSampler.dmcThreshold, 0.5f) << c.type;
        EXPECT_EQ(s.sequence().imageSampler.subdivThreshold, 0.25f) << c.type;
    }
}

TEST(SettingsDMCSampler, EveryParameterReachesItsField) {
    LoadedSettings s("SettingsDMCSampler");
    // A marker in a field that no parameter below sets; it has to come through the set-up as 41.
    s.sequence().dmcSampler.coreSamplerSeed = 41;
    setUp(s, {{"time_dependent", b(true)}, {"adaptive_amount", f(0.5f)}, {"adaptive_threshold", f(0.01f)},
              {"adaptive_min_samples", i(16)}, {"subdivs_mult", f(2.0f)}, {"path_sampler_type", i(1)}});
    const QuilSequenceData::DMCSampler& m = s.sequence().dmcSampler;
    EXPECT_EQ(m.timeDependent, 1);
    EXPECT_EQ(m.coreSamplerSeed, 41);
    EXPECT_EQ(m.adaptiveAmount, 0.5f);
    EXPECT_EQ(m.adaptiveThreshold, 0.01f);
    EXPECT_EQ(m.adaptiveMinSamples, 16);
    EXPECT_EQ(m.subdivsMult, 2.0f);
    EXPECT_EQ(m.pathSamplerType, 1);
}

TEST(SettingsColorMapping, EveryParameterReachesItsFieldAndTheMaterialsRecord) {
    LoadedSettings s("SettingsColorMapping");
    MaterialSettings materials;
    ExposureRecord exposure;
    // Both records are registered before setUp, because the plug-in fills them while the sequence
    // and the frame begin. The material record hangs on the sequence, the exposure record on the
    // frame.
    s.sequence().addInterface(&materials, 0);
    s.frame().addInterface(&exposure, 0);
    setUp(s, {{"type", i(6)}, {"affect_background", b(false)}, {"dark_mult", f(0.5f)}, {"bright_mult", f(1.5f)},
              {"gamma", f(2.2f)}, {"subpixel_mapping", b(true)}, {"clamp_output", b(true)}, {"clamp_level", f(0.9f)},
              {"adaptation_only", b(true)}, {"linearWorkflow", b(true)},
              {"exposure", ParamItem::fromColor(Color(0.1f, 0.2f, 0.3f))}});
    const QuilSequenceData::ColorMapping& m = s.sequence().colorMapping;
    EXPECT_EQ(m.type, 6);
    EXPECT_EQ(m.affectBackground, 0);
    EXPECT_EQ(m.clampOutput, 1);
    EXPECT_EQ(m.subpixelMapping, 1);
    EXPECT_EQ(m.gamma, 2.2f);
    EXPECT_EQ(m.adaptationOnly, 1);
    EXPECT_EQ(m.clampLevel, 0.9f);
    EXPECT_EQ(m.linearWorkflow, 1);
    EXPECT_EQ(s.frame().darkMult, 0.5f);
    EXPECT_EQ(s.frame().brightMult, 1.5f);
    EXPECT_EQ(exposure.exposure, Color(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(materials.colorMapping.gamma, 2.2f);
    EXPECT_EQ(materials.colorMapping.linearWorkflow, 1);
    // The records are declared after s and so are destroyed before it. Taking them off its lists
    // while they still exist keeps s from referring to dead objects.
    s.frame().removeInterface(&exposure);
    s.sequence().removeInterface(&materials);
}

// With no exposure record on the frame, the plug-in has nowhere to put the exposure colour. It
// must still write both multipliers, and do so without a message.
TEST(SettingsColorMapping, FrameWithoutExposureRecordStillGetsItsMultipliers) {
    LoadedSettings s("SettingsColorMapping");
    setUp(s, {{"dark_mult", f(0.25f)}, {"bright_mult", f(4.0f)}});
    EXPECT_EQ(s.frame().darkMult, 0.25f);
    EXPECT_EQ(s.frame().brightMult, 4.0f);
    EXPECT_TRUE(s.messages().empty());
}

TEST(SettingsOptions, EveryParameterReachesItsFieldAndTheLightAndMaterialRecords) {
    LoadedSettings s("SettingsOptions");
    LightingSettings lighting;
    MaterialSettings materials;
    s.sequence().addInterface(&lighting, 0);
    s.sequence().addInterface(&materials, 0);
    s.sequence().options.coreProbeState = 13;
    // Every bool the opposite of its default.
    setUp(s, {{"geom_displacement", b(false)}, {"geom_doHidden", b(false)}, {"light_doLights", b(false)},
              {"light_doDefaultLights", b(false)}, {"light_doHiddenLights", b(false)}, {"light_doShadows", b(false)},
              {"light_onlyGI", b(true)}, {"gi_dontRenderImage", b(true)}, {"mtl_reflectionRefraction", b(false)},
              {"mtl_limitDepth", b(true)}, {"mtl_maxDepth", i(9)}, {"mtl_doMaps", b(false)},
              {"mtl_filterMaps", b(false)}, {"mtl_filterMapsForSecondaryRays", b(false)},
              {"mtl_transpMaxLevels", i(20)}, {"mtl_transpCutoff", f(0.01f)}, {"mtl_override_on", b(true)},
              {"mtl_glossy", b(false)}, {"geom_backfaceCull", b(true)}, {"ray_bias", f(0.002f)},
              {"misc_lowThreadPriority", b(true)}});
    const QuilSequenceData::Options& o = s.sequence().options;
    // The fields follow the order of this list, not that of the parameters above, and one
    // comparison covers all twenty. To read a failure, count positions: the sixth is lightOnlyGI
    // with 1, the tenth mtlMaxDepth with 9, and the eighteenth coreProbeState, which no parameter
    // sets, with its earlier 13.
    const std::vector<int> ints = {o.geomDisplacement, o.geomDoHidden, o.lightDoLights, o.lightDoShadows,
                                   o.lightDoDefaultLights, o.lightOnlyGI, o.lightDoHiddenLights,
                                   o.mtlReflectionRefraction, o.mtlLimitDepth, o.mtlMaxDepth, o.mtlDoMaps,
                                   o.mtlFilterMaps, o.mtlFilterMapsForSecondaryRays, o.mtlTranspMaxLevels,
                                   o.mtlGlossy, o.dontRenderImage, o.mtlOverrideOn, o.coreProbeState,
                                   o.lowThreadPriority, o.geomBackfaceCull};
    EXPECT_EQ(ints, (std::vector<int>{0, 0, 0, 0, 0, 1, 0, 0, 1, 9, 0, 0, 0, 20, 0, 1, 1, 13, 1, 1}));
    EXPECT_EQ(o.mtlTranspCutoff, 0.01f);
    EXPECT_EQ(o.rayBias, 0.002f);
    // light_doShadows arrives in two places: lightDoShadows in the options and globalShadows in
    // the light record.
    EXPECT_EQ(lighting.globalShadows, 0);
    EXPECT_EQ(materials.options.reflectionRefraction, 0);
    EXPECT_EQ(materials.options.limitDepth, 1);
    EXPECT_EQ(materials.options.maxDepth, 9);
    EXPECT_EQ(materials.options.glossy, 0);
    s.sequence().removeInterface(&materials);
    s.sequence().removeInterface(&lighting);
}

TEST(SettingsOptions, TheCoresDecisionNotToRenderStands) {
    struct Case {
        int before;
        bool dontRender;
        int after;
    };
    // A 2 already in the field survives both settings of the parameter. From 0 or 1 the parameter
    // decides: true turns 0 into 1, false turns 1 into 0.
    for (const Case& c : {Case{2, false, 2}, Case{2, true, 2}, Case{0, true, 1}, Case{1, false, 0}}) {
        LoadedSettings s("SettingsOptions");
        s.sequence().options.dontRenderImage = c.before;
        setUp(s, {{"gi_dontRenderImage", b(c.dontRender)}});
        EXPECT_EQ(s.sequence().options.dontRenderImage, c.after) << c.before << c.dontRender;
    }
}

TEST(SettingsRaycaster, EveryParameterIsCopiedUnchanged) {
    LoadedSettings s("SettingsRaycaster");
    // The numbers are copied as given, with no range check: optLevel arrives as 3.
    setUp(s, {{"maxLevels", i(80)}, {"minLeafSize", f(0.5f)}, {"faceLevelCoef", f(1.5f)}, {"dynMemLimit", i(2048)},
              {"optLevel", i(3)}});
    const QuilSequenceData::Raycaster& r = s.sequence().raycaster;
    EXPECT_EQ(r.maxLevels, 80);
    EXPECT_EQ(r.minLeafSize, 0.5f);
    EXPECT_EQ(r.faceLevelCoef, 1.5f);
    EXPECT_EQ(r.dynMemLimit, 2048);
    EXPECT_EQ(r.optLevel, 3);
}

}  // namespace
