// One BSDF plug-in of a built library for a benchmark: the library loaded through the scene
// host, the plug-in made by name, its parameters set, then render and frame begun for a number
// of render threads; both end when it is destroyed. Programs that use it define
// QUIL_PLUGIN_DIR.
#pragma once

#include <string>

#include "framework/plugin/QuilPlugin.h"
#include "qutils/QuilRenderer.h"
#include "qutils/SceneHost.h"

struct BenchBSDFPlugin {
    // quil_<library>.so and its plug-in of that type.
    BenchBSDFPlugin(const char* library, const char* type) {
        host.loadLibrary((std::string(QUIL_PLUGIN_DIR "/quil_") + library + ".so").c_str());
        object = host.createPlugin(type);
        bsdfs = static_cast<QUtils::BSDFInterface*>(PluginBase::getInterface(object, InterfaceIDs::BSDF));
    }
    ~BenchBSDFPlugin() {
        if (!begun) return;
        host.frameEnd();
        host.renderEnd();
    }
    void set(const char* name, const QUtils::ParamItem& value) { host.setParam(object, name, value); }
    void begin(int threads) {
        host.getRenderer().setThreadCount(threads);
        host.renderBegin();
        host.frameBegin(0.0);
        begun = true;
    }

    QUtils::SceneHost host;
    Plugin* object = nullptr;
    QUtils::BSDFInterface* bsdfs = nullptr;
    bool begun = false;
};
