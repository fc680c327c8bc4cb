// The NURBS tests' scene: a host with either the built quil_GeomStaticNurbs library (driven
// through its interfaces only) or this test's own copies of the four plug-in classes (for the
// tests that look into keyframes, trims and caches), and helpers that set the surface's lists.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "geometry/nurbs/plugin/GeomStaticNURBS.h"
#include "geometry/nurbs/plugin/NURBSCurvePlugin.h"
#include "geometry/nurbs/plugin/NURBSTrimmingRegionPlugin.h"
#include "geometry/nurbs/plugin/TrimsComplexPlugin.h"
#include "qutils/ParamValue.h"
#include "qutils/SceneHost.h"

namespace nurbstest {

using namespace QUtils;

class NurbsScene {
public:
    // fromLibrary: load quil_GeomStaticNurbs.so; else register this test's own descriptors.
    explicit NurbsScene(bool fromLibrary = false) {
        if (fromLibrary) {
            library = host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomStaticNurbs.so");
            EXPECT_NE(library, nullptr);
        } else {
            OwnDescs& descs = ownDescs();
            descs.surface.registerPlugin(&host);
            descs.curve.registerPlugin(&host);
            descs.complex.registerPlugin(&host);
            descs.region.registerPlugin(&host);
        }
    }

    ~NurbsScene() { end(); }
    NurbsScene(const NurbsScene&) = delete;
    NurbsScene& operator=(const NurbsScene&) = delete;

    Plugin* create(const char* type) {
        Plugin* plugin = host.createPlugin(type);
        EXPECT_NE(plugin, nullptr) << type;
        return plugin;
    }
    // This test's own classes only.
    GeomStaticNURBS* surface() {
        if (!surfacePlugin) surfacePlugin = static_cast<GeomStaticNURBS*>(create("GeomStaticNURBS"));
        return surfacePlugin;
    }
    NURBSCurvePlugin* curve() { return static_cast<NURBSCurvePlugin*>(create("NURBSCurve")); }
    NURBSTrimmingRegionPlugin* region() { return static_cast<NURBSTrimmingRegionPlugin*>(create("TrimmingRegion")); }
    TrimsComplexPlugin* complex() { return static_cast<TrimsComplexPlugin*>(create("TrimmingRegionsComplex")); }

    void set(Plugin* plugin, const char* name, const ParamItem& value) {
        EXPECT_EQ(host.setParam(plugin, name, value), 1) << name;
    }
    void setKeys(Plugin* plugin, const char* name, const std::vector<std::pair<double, ParamItem>>& keys) {
        EXPECT_EQ(host.setParamKeys(plugin, name, keys), 1) << name;
    }

    // Begins a frame (ending the one before).
    void begin(double time = 0.0) {
        if (begun) host.frameEnd();
        host.frameBegin(time);
        begun = true;
    }
    void end() {
        if (begun) host.frameEnd();
        begun = false;
    }

    SceneHost host;
    PluginLibDesc* library = nullptr;

private:
    struct OwnDescs {
        GeomStaticNURBSDesc surface;
        NURBSCurvePluginDesc curve;
        TrimsComplexPluginDesc complex;
        NURBSTrimmingRegionPluginDesc region;
    };
    static OwnDescs& ownDescs() {
        static OwnDescs descs;
        return descs;
    }

    GeomStaticNURBS* surfacePlugin = nullptr;
    bool begun = false;
};

inline ParamItem plugins(const std::vector<Plugin*>& objects) {
    std::vector<ParamItem> items;
    for (Plugin* object : objects) items.push_back(ParamItem::fromPlugin(object));
    return ParamItem::list(items);
}

inline ParamItem vectors(const std::vector<Vector>& values) {
    std::vector<ParamItem> items;
    for (const Vector& v : values) items.push_back(ParamItem::fromVector(v));
    return ParamItem::list(items);
}

inline ParamItem floats(const std::vector<float>& values) {
    std::vector<ParamItem> items;
    for (float v : values) items.push_back(ParamItem::fromFloat(v));
    return ParamItem::list(items);
}

// A list of lists: the rows of a control-vertex grid, or of its weights.
inline ParamItem grid(const std::vector<std::vector<Vector>>& rows) {
    std::vector<ParamItem> items;
    for (const std::vector<Vector>& row : rows) items.push_back(ParamItem::vectorList(row));
    return ParamItem::list(items);
}

inline ParamItem weightRows(const std::vector<std::vector<float>>& rows) {
    std::vector<ParamItem> items;
    for (const std::vector<float>& row : rows) items.push_back(ParamItem::floatList(row));
    return ParamItem::list(items);
}

}  // namespace nurbstest
