// The scene of the sun and sky tests: the sun and sky library loaded into the stand-in core's
// host and one plug-in of it made by class name; begin() starts a render and a frame, which the
// scene ends when it goes.
#pragma once

#include "qutils/SceneHost.h"

namespace sunskytest {

using namespace QUtils;

struct SunSkyScene {
    explicit SunSkyScene(const char* pluginClass)
        : library(host.loadLibrary(QUIL_PLUGIN_DIR "/quil_sunsky.so")), plugin(host.createPlugin(pluginClass)) {}
    ~SunSkyScene() {
        if (begun) {
            host.frameEnd();
            host.renderEnd();
        }
    }
    void set(const char* name, const ParamItem& v) { host.setParam(plugin, name, v); }
    void begin() {
        host.renderBegin();
        host.frameBegin(0.0);
        begun = true;
    }

    SceneHost host;
    PluginLibDesc* library = nullptr;
    Plugin* plugin = nullptr;
    bool begun = false;
};

}  // namespace sunskytest
