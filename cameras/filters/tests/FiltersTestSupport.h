// One filter plug-in of the built quil_AAFilters, created by name through the scene host.
#pragma once

#include "qutils/ImageFilter.h"
#include "qutils/QuilRenderer.h"
#include "qutils/SceneHost.h"

namespace filterstest {

using namespace QUtils;

constexpr const char* libraryPath = QUIL_PLUGIN_DIR "/quil_AAFilters.so";

struct LoadedFilter {
    explicit LoadedFilter(const char* pluginName) {
        loaded = host.loadLibrary(libraryPath) != nullptr;
        plugin = host.createPlugin(pluginName);
    }
    ~LoadedFilter() {
        if (begun) {
            host.frameEnd();
            host.renderEnd();
        }
    }

    void set(const char* name, float value) { host.setParam(plugin, name, ParamItem::fromFloat(value)); }
    QuilSequenceData& sequence() { return host.getRenderer().sequence; }

    // The sequence set-up and the first frame's begin, as the core runs them before rendering;
    // then the kernel the sequence data holds.
    ImageFilter* begin() {
        host.renderBegin();
        host.frameBegin(0.0);
        begun = true;
        return sequence().imageFilter;
    }

    SceneHost host;
    bool loaded = false;
    bool begun = false;
    Plugin* plugin = nullptr;
};

}  // namespace filterstest
