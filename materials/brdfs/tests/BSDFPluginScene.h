// One BSDF plug-in of a built library as the renderer drives it: the library loaded through the
// scene host, the plug-in made by name, its parameters set, render and frame begun, and samplers
// asked for with the stand-in's shading contexts. The BRDF and material test scenes build on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/tests/material/MaterialTestDoubles.h"
#include "qutils/QuilRenderer.h"
#include "qutils/SceneHost.h"

namespace quiltest {

// The descriptors of a loaded library as it enumerates them: (plug-in name, plug-in ID).
inline std::vector<std::pair<std::string, uint64_t>> descriptorsOf(PluginLibDesc* lib) {
    struct Names : EnumPluginDescCallback {
        int operator()(PluginDesc* desc) override {
            seen.emplace_back(desc->getName(), desc->getPluginID());
            return 1;
        }
        std::vector<std::pair<std::string, uint64_t>> seen;
    } names;
    lib->enumPluginDescs(&names);
    return names.seen;
}

struct BSDFPluginScene {
    // Loads quil_<library>.so with the given number of render threads.
    explicit BSDFPluginScene(const char* library, int threads = 1) {
        const std::string path = std::string(QUIL_PLUGIN_DIR "/quil_") + library + ".so";
        loaded = host.loadLibrary(path.c_str()) != nullptr;
        host.getRenderer().setThreadCount(threads);
    }
    ~BSDFPluginScene() { end(); }
    void create(const char* type, const char* name) {
        plugin = host.createPlugin(type, name);
        bsdfs = static_cast<QUtils::BSDFInterface*>(PluginBase::getInterface(plugin, InterfaceIDs::BSDF));
    }
    void set(const char* name, const QUtils::ParamItem& value) { ASSERT_EQ(host.setParam(plugin, name, value), 1) << name; }
    void begin() {
        host.renderBegin();
        host.frameBegin(0.0);
        begun = true;
    }
    void end() {
        if (!begun) return;
        host.frameEnd();
        host.renderEnd();
        begun = false;
    }
    QUtils::QuilContext& context(int thread = 0) { return *host.getRenderer().getShadeContext(thread); }

    QUtils::SceneHost host;
    bool loaded = false;
    bool begun = false;
    Plugin* plugin = nullptr;
    QUtils::BSDFInterface* bsdfs = nullptr;
};

}  // namespace quiltest
