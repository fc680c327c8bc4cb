// A scene of the texture fixtures, loaded through the stand-in core's host, and shading
// contexts for it. Each context gets a fresh stamp, i.e. a new shading point.
#pragma once

#include <cstdint>
#include <string>

#include "framework/tests/texture/TexFixtureProbe.h"
#include "qutils/QuilContext.h"
#include "qutils/SceneHost.h"
#include "qutils/TextureInterfaces.h"

class TextureTestScene {
public:
    explicit TextureTestScene(int threads = 2) {
        host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TexFixtures.so");
        host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TexFixtureNoise.so");
        renderer().sequence.threadCount = threads;
    }

    Plugin* create(const char* type) { return host.createPlugin(type); }

    void set(Plugin* plugin, const char* name, const QUtils::ParamItem& value) { host.setParam(plugin, name, value); }
    void setInt(Plugin* p, const char* name, int v) { set(p, name, QUtils::ParamItem::fromInt(v)); }
    void setFloat(Plugin* p, const char* name, float v) { set(p, name, QUtils::ParamItem::fromFloat(v)); }
    void setColor(Plugin* p, const char* name, const QUtils::AColor& c) { set(p, name, QUtils::ParamItem::fromAColor(c)); }
    void connect(Plugin* p, const char* name, Plugin* source, const char* output = nullptr) {
        set(p, name, QUtils::ParamItem::fromPlugin(source, output));
    }

    // Render begin (once) and a frame begin at time 0, which caches the parameter values.
    void begin() {
        if (!rendering) host.renderBegin();
        rendering = true;
        host.frameBegin(0.0);
    }
    void end() {
        if (!rendering) return;
        host.frameEnd();
        host.renderEnd();
        rendering = false;
    }
    ~TextureTestScene() { end(); }

    QUtils::StandInRenderer& renderer() { return host.getRenderer(); }

    QUtils::QuilContext context() {
        QUtils::QuilContext rc;
        rc.shadeStamp = nextStamp++;
        return rc;
    }

    QUtils::SceneHost host;

private:
    bool rendering = false;
    uint32_t nextStamp = 1;
};

inline QUtils::TextureInterface* colorOf(PluginBase* p) {
    return static_cast<QUtils::TextureInterface*>(PluginBase::getInterface(p, QUtils::TextureInterfaceIDs::Texture));
}
inline TexFixtureProbe* probeOf(PluginBase* p) {
    return static_cast<TexFixtureProbe*>(PluginBase::getInterface(p, TexFixtureProbeID));
}
// The interface a plug-in publishes under an output parameter.
inline PluginInterface* outputOf(PluginBase* p, const char* name) {
    QUtils::QuilPluginInterface* qp = QUtils::getQuilPluginInterface(p);
    return qp && qp->getParameterList() ? qp->getParameterList()->getOutputInterface(name) : nullptr;
}
