// The parameter listings and UI hints of the GI, camera, motion-blur, displacement, region,
// render-channel and units settings, as the scene's tools see them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "SettingsTestSupport.h"

namespace settingstest {

// descdump's rows of each plug-in, shared with the library's listing test.
const std::map<std::string, std::string>& sceneSettingsListings() {
    // Built once, on the first call, so it is ready even if another source file asks for it early.
    // SettingsLibraryTest puts descdump's heading before each text and compares the whole byte for
    // byte. A row is two spaces, the name, the type, the default if there is one, the description
    // if there is one, and a newline. Texture and list rows such as bg_tex have no default.
    // Numbers stand in short form, 400 or 1e+18 for floats, so writing 400.0 would not match. The
    // order of rows within a plug-in matters; the order of the plug-ins does not, as the map sorts
    // them.
    static const std::map<std::string, std::string> listings = {
        {"SettingsCamera",
         "  type: integer = 0, Camera type: 0 - default, 1 - spherical, 2 - cylindrical point, 3 - cylindrical ortho, 4 - box, 5 - fish-eye, 6 - warped spherical, 7 - orthogonal, 8 - pinhole\n"
         "  height: float = 400, Height of the cylindrical (ortho) camera\n"
         "  dist: float = 2, Applies only to fish-eye camera. Controls distance to the sphere center\n"
         "  fov: float = 0.785398, Field of view; if negative, the field of view will not be modified\n"
         "  auto_fit: bool = true, The auto-fit option of the fish-eye camera\n"
         "  curve: float = 1, Controls the way the rendered images is warped. Applies only to fish-eye camera\n"
         "  dont_affect_settings: bool = false, This is here so we can suppress a SettingsCamera node from affecting the main QuilRenderer sequence and frame data.\n"},
        {"SettingsCameraDof",
         "  on: bool = false\n"
         "  aperture: float = 5\n"
         "  center_bias: float = 0\n"
         "  focal_dist: float = 200\n"
         "  sides_on: bool = false\n"
         "  sides_num: integer = 5\n"
         "  rotation: float = 0\n"
         "  anisotropy: float = 0\n"
         "  subdivs: integer = 8\n"},
        {"SettingsCaustics",
         "  on: bool = true\n"
         "  max_photons: integer = 30\n"
         "  search_distance: float = 1e+18\n"
         "  max_density: float = 0\n"
         "  multiplier: float = 1\n"
         "  mode: integer = 0\n"
         "  file: string = \"\"\n"
         "  dont_delete: bool = true\n"
         "  auto_save: bool = false\n"
         "  auto_save_file: string = \"\"\n"
         "  show_calc_phase: bool = false\n"},
        {"SettingsDefaultDisplacement",
         "  override_on: bool = true\n"
         "  edgeLength: float = 4, Max. height\n"
         "  viewDependent: bool = true\n"
         "  maxSubdivs: integer = 256\n"
         "  tightBounds: bool = true\n"
         "  amount: float = 1\n"
         "  relative: bool = false\n"},
        {"SettingsEnvironment",
         "  bg_color: color = Color(0, 0, 0), Environment color\n"
         "  bg_tex: acolor texture, Environment map\n"
         "  bg_tex_mult: float = 1, Environment map multiplier\n"
         "  gi_color: color = Color(0, 0, 0), GI (skylight) color\n"
         "  gi_tex: acolor texture, GI (skylight) map\n"
         "  gi_tex_mult: float = 1, GI (skylight) map multiplier\n"
         "  reflect_color: color = Color(0, 0, 0), Reflection color\n"
         "  reflect_tex: acolor texture, Reflection map\n"
         "  reflect_tex_mult: float = 1, Reflection map multiplier\n"
         "  refract_color: color = Color(0, 0, 0), Refraction color\n"
         "  refract_tex: acolor texture, Refraction map\n"
         "  refract_tex_mult: float = 1, Refraction map multiplier\n"
         "  environment_volume: plugin, unlimited list, A list of environment volumes for the scene\n"
         "  num_environment_objects: integer = 0, Used for implementing image planes\n"
         "  global_light_level: color = Color(1, 1, 1), A global light level multiplier for all lights\n"},
        {"SettingsGI",
         "  on: bool = false\n"
         "  refract_caustics: bool = true\n"
         "  reflect_caustics: bool = false\n"
         "  saturation: float = 1\n"
         "  contrast: float = 1\n"
         "  contrast_base: float = 0.5\n"
         "  primary_engine: integer = 0\n"
         "  primary_multiplier: float = 1\n"
         "  secondary_engine: integer = 2\n"
         "  secondary_multiplier: float = 1\n"
         "  ray_distance_on: bool = false\n"
         "  ray_distance: float = 100000\n"
         "  ao_on: bool = false\n"
         "  ao_amount: float = 0.8\n"
         "  ao_radius: float = 10\n"
         "  ao_subdivs: integer = 8\n"},
        {"SettingsIrradianceMap",
         "  min_rate: integer = -3\n"
         "  max_rate: integer = 0\n"
         "  subdivs: integer = 50\n"
         "  interp_samples: integer = 20\n"
         "  calc_interp_samples: integer = 15\n"
         "  interp_frames: integer = 2\n"
         "  color_threshold: float = 0.3\n"
         "  normal_threshold: float = 0.1\n"
         "  distance_threshold: float = 0.1\n"
         "  detail_enhancement: bool = false\n"
         "  detail_radius: float = 60\n"
         "  detail_subdivs_mult: float = 60\n"
         "  detail_scale: integer = 0\n"
         "  randomize_samples: integer = 1\n"
         "  interpolation_mode: integer = 1\n"
         "  lookup_mode: integer = 3\n"
         "  mode: integer = 0\n"
         "  dont_delete: bool = true\n"
         "  file: string = \"\"\n"
         "  show_samples: bool = false\n"
         "  show_calc_phase: bool = true\n"
         "  show_direct_light: bool = false\n"
         "  multiple_views: bool = false\n"
         "  multipass: bool = true\n"
         "  check_sample_visibility: bool = false\n"
         "  auto_save: bool = false\n"
         "  auto_save_file: string = \"\"\n"},
        {"SettingsLightCache",
         "  subdivs: integer = 500\n"
         "  sample_size: float = 0.02\n"
         "  filter_type: integer = 1, 0 - no filter; 1 - nearest; 2 - fixed\n"
         "  filter_samples: integer = 5\n"
         "  filter_size: float = 0.06\n"
         "  prefilter: bool = false\n"
         "  prefilter_samples: integer = 10\n"
         "  depth: integer = 100\n"
         "  show_calc_phase: bool = true\n"
         "  store_direct_light: bool = true\n"
         "  world_scale: bool = false\n"
         "  mode: integer = 0\n"
         "  file: string = \"\"\n"
         "  dont_delete: bool = true\n"
         "  auto_save: bool = true\n"
         "  auto_save_file: string = \"\"\n"
         "  num_passes: integer = 4\n"
         "  use_for_glossy_rays: bool = false\n"
         "  adaptive_sampling: bool = false\n"
         "  multiple_views: bool = false\n"
         "  retrace_enabled: bool = false, true to enable retrace of light cache\n"
         "  retrace_threshold: float = 1, retrace treshold, relative to the light cache sample size\n"},
        {"SettingsLightTree",
         "  on: bool = false\n"
         "  solids_enabled: integer = 1\n"
         "  build_quality: integer = 0\n"},
        {"SettingsMotionBlur",
         "  on: bool = false\n"
         "  geom_samples: integer = 2\n"
         "  low_samples: integer = 1\n"
         "  duration: float = 1\n"
         "  subdivs: integer = 6\n"
         "  bias: float = 0\n"
         "  shutter_efficiency: float = 1\n"
         "  interval_center: float = 0.5\n"
         "  camera_motion_blur: bool = true\n"},
        {"SettingsPhotonMap",
         "  bounces: integer = 10\n"
         "  max_photons: integer = 30\n"
         "  prefilter: bool = false\n"
         "  prefilter_samples: integer = 10\n"
         "  mode: integer = 0\n"
         "  file: string = \"\"\n"
         "  auto_search_distance: bool = true\n"
         "  search_distance: float = 1e+18\n"
         "  convex_hull_estimate: bool = false\n"
         "  dont_delete: bool = true\n"
         "  auto_save: bool = false\n"
         "  auto_save_file: string = \"\"\n"
         "  store_direct_light: bool = true\n"
         "  multiplier: float = 1\n"
         "  max_density: float = 0\n"
         "  retrace_corners: float = 0\n"
         "  retrace_bounces: integer = 10\n"
         "  show_calc_phase: bool = false\n"},
        {"SettingsDMCGI",
         "  subdivs: integer = 8\n"
         "  depth: integer = 3\n"},
        {"SettingsRegionsGenerator",
         "  xc: integer = 48, Max. width\n"
         "  yc: integer = 48, Max. height\n"
         "  xymeans: integer = 0, Size in pixels or number of regions\n"
         "  seqtype: integer = 4, Sequence type\n"
         "  reverse: bool = false\n"},
        {"SettingsRenderChannels",
         "  unfiltered_fragment_method: integer = 0, Determines which fragment to use for unfiltered render elements (0 - best coverage; 1 - closest to camera).\n"},
        {"SettingsUnitsInfo",
         "  meters_scale: float = 1, The number by which a 3d distance must be multiplied to covert it into meters.\n"
         "  photometric_scale: float = 0.001, The number by which the power of photometric lights should be scaled when rendering.\n"
         "  scene_upDir: vector = Vector(0, 0, 1), The 'up' direction for the scene.\n"
         "  seconds_scale: float = 1, The number by which a scene time unit must be multiplied to convert it to seconds.\n"},
    };
    // Returning a reference to the static map, not a copy, matters to the caller: the library's
    // listing test takes begin() from one call and end() from another, and the two form a valid
    // range only because both calls give the same map. The map lives until the program ends, so
    // the reference stays valid between tests, and being const it cannot be changed by one test
    // for another.
    return listings;
}

}  // namespace settingstest

namespace listingstest {

using namespace settingstest;

// Every parameter that has UI hints, with the hints as registered (spellings included).
TEST(SceneSettingsListings, UIHintsAsRegistered) {
    // The keys are plug-in names, each with pairs of parameter name and full hint string. The
    // names after :: in the enable clauses are parameters the same plug-in lists: filter_size of
    // SettingsLightCache depends on filter_type being 2, Fixed in that parameter's enum, and on
    // mode not being 3. Clauses are separated by commas in some strings and by semicolons in
    // others, and the separator counts, since whole strings are compared. The check runs one way
    // only: a hint on a parameter without a row here goes unnoticed, so a new hint needs a new
    // row. A plug-in name entered twice would keep its first rows only.
    const std::map<std::string, std::vector<std::pair<std::string, std::string>>> hints = {
        {"SettingsCaustics",
         {{"max_photons", "enable=(::on=1)"},
          {"search_distance", "enable=(::on=1)"},
          {"max_density", "enable=(::on=1)"},
          {"multiplier", "enable=(::on=1)"},
          {"mode", "enable=(::on=1), enum=(0:New map; 1: From file)"},
          {"file", "enable=(::on=1, ::mode=1)"},
          {"dont_delete", "enable=(::on=1)"},
          {"auto_save", "enable=(::on=1)"},
          {"auto_save_file", "enable=(::on=1, ::auto_save=1)"}}},
        {"SettingsGI",
         {{"on", "displayName=(On)"},
          {"refract_caustics", "enable=(::on!=0), displayName=(Refractive Caustics)"},
          {"reflect_caustics", "enable=(::on!=0), displayName=(Reflective Caustics)"},
          {"saturation", "enable=(::on!=0), displayName=(Saturation)"},
          {"contrast", "enable=(::on!=0), displayName=(Contrast)"},
          {"contrast_base", "enable=(::on!=0), displayName=(Contrast Base)"},
          {"primary_engine", "enum=(0:Irradiance Map; 1:Photon Map; 2:Brute force; 3:Light Cache;), enable=(::on!=0), displayName=(Primary Engine)"},
          {"primary_multiplier", "enable=(::on!=0), displayName=(Primary Multiplier), minValue=(0.0), maxValue=(1.0), spinStep=(0.05)"},
          {"secondary_engine", "enum=(0:None; 1:Photon Map; 2:Brute force; 3:Light Cache;), enable=(::on!=0), displayName=(Secondary Engine)"},
          {"secondary_multiplier", "enable=(::on!=0, ::secondary_engine!=0), displayName=(Secondary Multiplier), minValue=(0.0), maxValue=(1.0), spinStep=(0.05)"},
          {"ray_distance_on", "displayName=(Ray Distance On)"},
          {"ray_distance", "enable=(::ray_distance_on!=0), displayName=(Ray Distance), minValue=(0.0), maxValue=(1e9f), spinStep=(1.0)"},
          {"ao_on", "displayName=(Ambient Occlusion On)"},
          {"ao_amount", "displayName=(Ambient Occlusion Multiplier)"},
          {"ao_radius", "enable=(::ao_on!=0), displayName=(Ambient Occlusion Radius), minValue=(0.0), maxValue=(1.0), spinStep=(0.1)"},
          {"ao_subdivs", "enable=(::ao_on!=0), displayName=(Ambient Occlusion Subdivs)"}}},
        {"SettingsIrradianceMap",
         {{"min_rate", "displayName=(Min rate)"},
          {"max_rate", "displayName=(Max rate)"},
          {"subdivs", "displayName=(Subdivs)"},
          {"interp_samples", "displayName=(Interp. samples)"},
          {"calc_interp_samples", "displayName=(Calc. interp. samples)"},
          {"interp_frames", "displayName=(Interp. frames)"},
          {"color_threshold", "displayName=(Color threshold)"},
          {"normal_threshold", "displayName=(Normal threshold)"},
          {"distance_threshold", "displayName=(Distance threshold)"},
          {"detail_enhancement", "displayName=(Detail enhancement)"},
          {"detail_radius", "displayName=(Detail radius [px]);enable=(::detail_enhancement=1)"},
          {"detail_subdivs_mult", "displayName=(Detail subdivs mult);enable=(::detail_enhancement=1)"},
          {"detail_scale", "displayName=(Detail scale);enable=(::detail_enhancement=1);enum=(0:Screen; 1:World)"},
          {"randomize_samples", "displayName=(Randomize samples)"},
          {"interpolation_mode", "enum=(0:Weighted average; 1:Least-squares fit; 2:Local Delaunay triangulation; 3:Least-squares with Voronoi weights), displayName=(Interpolation mode)"},
          {"lookup_mode", "enum=(0:Nearest (draft); 1:Quad-balanced (good); 2:Overlapping (very good/fast); 3:Density-based (best)), displayName=(Lookup mode)"},
          {"mode", "enum=(0:Single frame; 1:Multiframe incremental; 2:From file; 3:Add to current map; 4:Incremental add to current map; 5:Bucket mode), displayName=(Mode)"},
          {"dont_delete", "displayName=(Don't delete)"},
          {"file", "enable=(::mode=2), displayName=(File)"},
          {"show_samples", "displayName=(Show samples)"},
          {"show_calc_phase", "displayName=(Show calc phase)"},
          {"show_direct_light", "enable=(::show_calc_phase=1), displayName=(Show direct light)"},
          {"multiple_views", "displayName=(Use camera path)"},
          {"multipass", "displayName=(Multipass)"},
          {"check_sample_visibility", "displayName=(Check sample visibility)"},
          {"auto_save", "displayName=(Auto save)"},
          {"auto_save_file", "enable=(::auto_save=1), displayName=(Auto save file)"}}},
        {"SettingsLightCache",
         {{"subdivs", "displayName=(Subdivs)"},
          {"sample_size", "displayName=(Sample size)"},
          {"filter_type", "enum=(0:None; 1:Nearest; 2:Fixed), displayName=(Filter type), enable=(::mode!=3)"},
          {"filter_samples", "enable=(::filter_type=1, ::mode!=3), displayName=(Filter samples)"},
          {"filter_size", "enable=(::filter_type=2, ::mode!=3), displayName=(Filter size)"},
          {"prefilter", "displayName=(Prefilter), enable=(::mode!=3)"},
          {"prefilter_samples", "enable=(::prefilter!=0, ::mode!=3), displayName=(Prefilter samples)"},
          {"depth", "displayName=(Depth)"},
          {"show_calc_phase", "displayName=(Show calc. phase), enable=(::mode!=3)"},
          {"store_direct_light", "displayName=(Store direct light)"},
          {"world_scale", "displayName=(World scale)"},
          {"mode", "enum=(0:Single frame; 1:Fly-through; 2:From File; 3:Progressive path tracing), displayName=(Mode)"},
          {"file", "enable=(::mode=2), displayName=(File)"},
          {"dont_delete", "displayName=(Don't delete)"},
          {"auto_save", "displayName=(Auto save)"},
          {"auto_save_file", "enable=(::auto_save=1), displayName=(Auto save file)"},
          {"num_passes", "displayName=(Number of passes)"},
          {"use_for_glossy_rays", "displayName=(Use for glossy rays)"},
          {"adaptive_sampling", "displayName=(Adaptive sampling)"},
          {"multiple_views", "displayName=(Use camera path)"}}},
        {"SettingsLightTree",
         {{"on", "displayName=(On)"},
          {"solids_enabled", "enable=(::on!=0), enum=(0:Disabled; 1:Auto; 2:Enabled), displayName=(Use solids)"},
          {"build_quality", "enable=(::on!=0), enum=(0:Auto; 1:Optimal; 2:Fast), displayName=(Tree quality)"}}},
        {"SettingsPhotonMap",
         {{"bounces", "displayName=(Bounces)"},
          {"max_photons", "displayName=(Max photons)"},
          {"prefilter", "displayName=(Prefilter)"},
          {"prefilter_samples", "enable=(::prefilter=1), displayName=(Prefilter samples)"},
          {"mode", "enum=(0:New map; 1:From file), displayName=(Mode)"},
          {"file", "enable=(::mode=1), displayName=(File)"},
          {"auto_search_distance", "dispalyName=(Auto search distance)"},
          {"search_distance", "enable=(::auto_search_distance!=1), displayName=(Search distance)"},
          {"convex_hull_estimate", "displayName=(Convex hull estimate)"},
          {"dont_delete", "displayName=(Don't delete)"},
          {"auto_save", "displayName=(Auto save)"},
          {"auto_save_file", "enable=(::auto_save=1)"},
          {"store_direct_light", "displayName=(Store direct light)"},
          {"multiplier", "displayName=(Multiplier)"},
          {"max_density", "displayName=(Max density)"},
          {"retrace_corners", "displayName=(Retrace corners)"},
          {"retrace_bounces", "enable=(::retrace_corners>0.0), displayName=(Retrace bounces)"}}},
        {"SettingsDMCGI",
         {{"subdivs", "displayName=(Subdivs)"},
          {"depth", "displayName=(Depth)"}}},
        {"SettingsRegionsGenerator",
         {{"xymeans", "displayName=(Size in pixels or number of regions); enum=(0: Size in pixels; 1: Number of regions)"},
          {"seqtype", "enum=(0: Top-Bottom; 1: Left-Right; 2: Checker; 3: Spiral; 4: Triangulation; 5: Hilbert curve)"}}},
    };
    // One host serves the whole test. It is declared outside the loop because the library is
    // loaded into it once, and each plug-in below is then created and deleted through that same
    // host.
    SceneHost host;
    // Loading has to come before the first createPlugin, as the plug-ins named in the table come
    // from this library. The returned library descriptor is only tested for null and not kept; the
    // loop reaches the descriptors through the plug-ins instead. A failure ends the test here,
    // with one clear message in place of one for a plug-in that could not be created.
    ASSERT_NE(host.loadLibrary(libraryPath), nullptr);
    // The map hands out the plug-ins sorted by name, from SettingsCaustics to
    // SettingsRegionsGenerator, whatever their order in the table. If an ASSERT inside the loop
    // fails, the plug-ins later in that order are not checked in that run, so a missing name in
    // the output does not mean that its hints matched.
    for (const auto& [plugin, rows] : hints) {
        // An instance is needed because this test gets at the parameter descriptions through the
        // plug-in's own descriptor. No values are set and no render is begun: the hints belong to
        // the description and can be read from a plug-in that has just been created.
        Plugin* p = host.createPlugin(plugin.c_str());
        // This must be an ASSERT, since p is dereferenced on the next line. It returns from the
        // test at once, and the streamed name tells which entry of the table could not be created.
        ASSERT_NE(p, nullptr) << plugin;
        // getPluginDesc returns the general descriptor type, while the parameter list is reached
        // through QuilPluginDesc, hence the cast. static_cast makes no check at run time, so a
        // plug-in may only be added to the table if its descriptor really is a QuilPluginDesc. It
        // must also have a parameter description, because desc is used below without a null test.
        // The pointer was obtained through p and is used only while p exists.
        const QuilParameterListDesc* desc = static_cast<QuilPluginDesc*>(p->getPluginDesc())->getParameterDesc();
        // Each row is looked up by itself, so the rows need not follow the order in which the
        // parameters are registered, and parameters without hints can be left out.
        // SettingsRegionsGenerator, for instance, starts with xymeans, the third parameter of its
        // listing, as xc and yc have no row.
        for (const auto& [param, expected] : rows) {
            // The lookup takes two steps: findParam turns the name into what getParamDesc expects,
            // and getParamDesc gives the description itself. The result of findParam is passed on
            // without a test of its own, so the null check that follows is the one place where a
            // name the plug-in does not know can show up. Names must match the registered ones
            // exactly, as in calc_interp_samples.
            const QuilParamDesc* d = desc->getParamDesc(desc->findParam(param.c_str()));
            // Reading d->hints needs a description, so a null one ends the test. The message joins
            // plug-in and parameter, as in SettingsGI.ao_radius, because names such as mode and
            // file occur in several plug-ins and would not be enough alone.
            ASSERT_NE(d, nullptr) << plugin << "." << param;
            // Since expected is a std::string, this compares the text and not two addresses.
            // Spaces, separators and spelling all count, so a change to a registered hint needs
            // the same change in the table. EXPECT_EQ lets the loop go on after a mismatch, and
            // one run therefore shows all the rows that differ, each with its plug-in and
            // parameter.
            EXPECT_EQ(d->hints, expected) << plugin << "." << param;
        }
        // The plug-in goes back to the host that created it, and only after the last use of desc
        // and d, which were reached through it. Deleting inside the loop means that each pass
        // starts with a new instance and that the plug-ins of earlier passes are already gone.
        host.deletePlugin(p);
    }
}

}  // namespace listingstest
