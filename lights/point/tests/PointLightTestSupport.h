// Shared pieces of the point-light tests: a light library loaded through the scene host, a
// shading point facing the light, the descdump runner and the point-light parameter rows.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/tests/CommandOutput.h"
#include "framework/light/LightInterfaces.h"
#include "qutils/LightSampler.h"
#include "framework/tests/light/LightTestSupport.h"
#include "qutils/MotionBlurInfo.h"

namespace pointlighttest {

using namespace QUtils;
using lighttest::RecordingBrdf;
using lighttest::ScriptedOccluder;

// One plug-in of a built light library, created by name through the host.
struct LoadedLight {
    // Loads the library, creates the plug-in and fetches its light interface, in that order. The
    // cut-off is then set to 0, because the default of 0.001 would drop weak light and blur the
    // comparisons with exact values. A test can still override it before begin().
    LoadedLight(const char* library, const char* pluginName) {
        // The folder and "/quil_" are joined at compile time, so QUIL_PLUGIN_DIR must be a string
        // literal. "LightOmni" becomes quil_LightOmni.so in that folder.
        const std::string path = std::string(QUIL_PLUGIN_DIR "/quil_") + library + ".so";
        // The result is kept instead of asserted, because gtest's fatal assertions cannot be used
        // in a constructor. A test that cares checks loaded itself.
        loaded = host.loadLibrary(path.c_str()) != nullptr;
        plugin = host.createPlugin(pluginName);
        light = static_cast<LightInterface*>(PluginBase::getInterface(plugin, LightInterfaceIDs::Light));
        set("cutoffThreshold", ParamItem::fromFloat(0.0f));
    }
    // Ends the frame and the render if a test left them open, which also covers an early return
    // from a failed ASSERT. The host is a member and so still exists while this body runs.
    ~LoadedLight() {
        if (begun)
            end();
    }

    void set(const char* name, const ParamItem& value) { host.setParam(plugin, name, value); }
    // Animated form of set(): pairs of time and value, with times on the same scale as the frame's
    // blur interval.
    void setKeys(const char* name, const std::vector<std::pair<double, ParamItem>>& keys) {
        host.setParamKeys(plugin, name, keys);
    }
    // A transform that does not move. The three vectors of m are the images of the local axes, so
    // the identity leaves a spot light shining down -Z.
    void place(const Matrix& m, const Vector& position) {
        set("transform", ParamItem::fromTransform(Transform(m, position)));
    }
    QuilSequenceData& sequence() { return host.getRenderer().sequence; }
    // Motion blur over [0, 1] with n parameter samples.
    void motionBlur(int n) {
        // Motion blur takes three settings together: the sequence switch, the light's own nsamples
        // and the frame's interval. They have to be in place before begin(), since the light is
        // sampled for the frame there.
        sequence().motionBlurOn = 1;
        set("nsamples", ParamItem::fromInt(n));
        host.getRenderer().frame.blurStart = 0.0;
        host.getRenderer().frame.blurEnd = 1.0;
    }
    // The render is opened before the frame. Parameters changed after this call need another
    // host.frameBegin before shading, as some tests do.
    void begin() {
        host.renderBegin();
        host.frameBegin(0.0);
        begun = true;
    }
    // Closes in the reverse order of begin(). Clearing the flag stops the destructor from ending
    // the same render twice.
    void end() {
        host.frameEnd();
        host.renderEnd();
        begun = false;
    }
    template <class Interface>
    Interface* part(InterfaceID id) {
        // The cast is unchecked, so the interface type must belong to the id. A null result stays
        // null through static_cast, which lets tests compare it directly.
        return static_cast<Interface*>(PluginBase::getInterface(plugin, id));
    }

    // The light through brdf at a point facing the light (white BRDF: the light's colour).
    Color lightAt(const TracePoint& point, const Vector& towardLight, double time = 0.0,
                  ShadowOccluder* occluder = nullptr) {
        // Shades one point through getLightAt and returns what it wrote. The light must have begun
        // its frame, and without an occluder the result is unshadowed.
        QuilContext sc = facing(point, towardLight, time);
        sc.occluder = occluder;
        RecordingBrdf brdf;
        Color result;
        light->getLightAt(result, sc, brdf, 0);
        return result;
    }
    // Builds a context whose normals point along towardLight. When that is the true direction to
    // the light, the cosine at the surface is 1 and the result holds just the light's own colour
    // and falloff. The vector need not be unit length but must not be zero.
    static QuilContext facing(const TracePoint& point, const Vector& towardLight, double time = 0.0) {
        QuilContext sc;
        sc.hitKind = 1;
        sc.shadePoint = point;
        // The point is stored in two forms, and both have to describe the same place.
        sc.shadePointF = point.toVector();
        sc.geomNormal = sc.bumpedNormal = normalize(towardLight);
        sc.motionTime = time;
        return sc;
    }

    SceneHost host;
    bool loaded = false;
    // True between begin() and end(); the destructor relies on it.
    bool begun = false;
    // plugin and light are two views of one object obtained from the host. This struct does not
    // delete either.
    Plugin* plugin = nullptr;
    LightInterface* light = nullptr;
};

// Reads a float or int word of a GPU record's block.
inline float recordFloat(const RTLightRecord* r, int word) {
    float f;
    // Words are 4 bytes wide and counted from the start of the block. Copying the bytes avoids
    // reading through a wrongly typed pointer. The index is not checked, so it must stay below
    // size / 4: 9 words for a 36-byte record, 24 for 96 bytes.
    std::memcpy(&f, static_cast<const char*>(r->data) + 4 * word, 4);
    return f;
}
// Same addressing for words stored as integers, such as the type in word 0. Read as a float, a
// small integer's bits would give a number close to zero.
inline int recordInt(const RTLightRecord* r, int word) {
    int i;
    std::memcpy(&i, static_cast<const char*>(r->data) + 4 * word, 4);
    return i;
}

// descdump's listing of one plug-in from the built plug-in folder (libraries loaded alone).
inline std::string runDescdump(const char* plugin) {
    // The plug-in path variable is removed from the child's environment, so the folder given on
    // the command line is not mixed with plug-ins of the user's installation. Folder and name are
    // inserted unquoted and must not contain spaces.
    return quiltest::commandOutput(
        std::string("env -u QUIL_PLUGINS_x86 " QUIL_BIN_DIR "/descdump -plugindir " QUIL_PLUGIN_DIR " ") + plugin);
}

// The listing rows of the common light parameters, as every light library registers them.
inline std::string commonLightRows() {
    // The text has to match descdump's output byte for byte: the two leading spaces, the order of
    // the rows and the newline after the last one. Adjacent literals are joined without a
    // separator, so a space at a line break belongs to the string.
    return "  enabled: bool = true, true if the light is casting light (turned on) and false otherwise; it only "
           "makes sense to use this parameter if it is animated, or if another object depends on this node but it "
           "must not be rendered\n"
           "  transform: transform\n"
           "  color: color = Color(1, 1, 1), Color of the light\n"
           "  color_tex: acolor texture, A color texture that if present will override the color parameter\n"
           "  shadows: bool = true, true if the light casts shadows and false otherwise\n"
           "  shadowColor: color = Color(0, 0, 0), The shadow color. Anything but black is not physically accurate.\n"
           "  shadowColor_tex: acolor texture, A color texture that if present will override the shadowColor "
           "parameter\n"
           "  shadowBias: float = 0, Shadow offset from the surface. Helps to prevent polygonal shadow artifacts on "
           "low-poly surfaces.\n"
           "  photonSubdivs: integer = 500\n"
           "  causticSubdivs: integer = 1000\n"
           "  diffuseMult: float = 1, Multiplier for the diffuse photons.\n"
           "  causticMult: float = 1, Multiplier for the caustic photons.\n"
           "  cutoffThreshold: float = 0.001, Light cut-off threshold (speed optimization). If the light intensity "
           "for a point is below this threshold, the light will not be computed.\n"
           "  affectDiffuse: bool = true, true if the light produces diffuse lighting and false otherwise\n"
           "  affectSpecular: bool = true, true if the light produces specular hilights and false otherwise\n"
           "  bumped_below_surface_check: bool = false, true if the bumped normal should be used to check if the "
           "light dir is below the surface\n"
           "  nsamples: integer = 0, Number of parameter samples for motion blur.\n"
           "  diffuse_contribution: float = 1, Diffuse contribution for the light\n"
           "  specular_contribution: float = 1, Specular contribution for the light\n"
           "  channels: plugin, unlimited list, Render channels the result of this light will be written to\n"
           "  channels_raw: plugin, unlimited list, Render channels the raw diffuse result of this light will be "
           "written to\n"
           "  channels_diffuse: plugin, unlimited list, Render channels the diffuse result of this light will be "
           "written to\n"
           "  channels_specular: plugin, unlimited list, Render channels the specular result of this light will be "
           "written to\n"
           "  use_global_light_level: bool = true, true if the light should use the global light level setting\n";
}

// The rows of the photometric and soft-shadow parameters of a point light (no options).
inline std::string pointLightRows() {
    // The common rows come first, then the point light's own. The block stops before decay,
    // because each light adds its options after it: the omni light one row, the spot light its
    // cone, penumbra and door rows before and after decay.
    return commonLightRows() +
           "  units: integer = 0, Units for the intensity (0 - default, 1 - lumens, 2 - lm/m/m/sr, 3 - watts, 4 - "
           "w/m/m/sr)\n"
           "  intensity: float = 1, Light intensity\n"
           "  intensity_tex: float texture, A float texture that if present will override the intensity parameter\n"
           "  shadowRadius: float = 0, The size of the light; 0.0 is a point light, larger values produces soft "
           "(area) shadows\n"
           "  areaSpeculars: bool = false, If true, the hilights will match the shape of the light; if false, "
           "hilights will always be calculated as from a point light\n"
           "  shadowSubdivs: integer = 8\n";
}

}  // namespace pointlighttest
