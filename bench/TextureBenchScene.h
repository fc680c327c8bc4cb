// A texture of a built library for a benchmark, placed as a product scene places it: by
// UVWGenObjectBBox, whose uvw is the shading point when the hit has no object transform or
// surface data, and which writes nothing per evaluation. Programs that use it define
// QUIL_PLUGIN_DIR and build quil_TexMax.
#pragma once

#include <string>

#include "qutils/SceneHost.h"
#include "qutils/TextureInterfaces.h"

namespace texturebench {

using namespace QUtils;

// quil_<library>.so's texture of that type for a number of render threads; parameters may be
// set until start.
struct PlacedTexture {
    PlacedTexture(const char* library, const char* type, int threads) {
        host.loadLibrary((std::string(QUIL_PLUGIN_DIR "/quil_") + library + ".so").c_str());
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexMax.so");
        host.getRenderer().sequence.threadCount = threads;
        texture = host.createPlugin(type);
        host.setParam(texture, "uvwgen", ParamItem::fromPlugin(host.createPlugin("UVWGenObjectBBox")));
    }
    ~PlacedTexture() {
        if (!color) return;
        host.frameEnd();
        host.renderEnd();
    }
    void start() {
        host.renderBegin();
        host.frameBegin(0.0);
        color = static_cast<TextureInterface*>(PluginBase::getInterface(texture, TextureInterfaceIDs::Texture));
    }

    SceneHost host;
    Plugin* texture = nullptr;
    TextureInterface* color = nullptr;
};

}  // namespace texturebench
