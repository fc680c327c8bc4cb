// The scene of the quil_TexMax tests: the built library and its fixtures loaded through the
// stand-in core's host, with helpers to make fixture inputs, set parameters, begin a frame and
// call plug-ins through their interfaces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/tests/texture/TexFixtureProbe.h"
#include "maxcompat/tests/fixtures/TexMaxFixtures.h"
#include "qutils/QuilContext.h"
#include "qutils/SceneHost.h"
#include "qutils/ShaderSource.h"
#include "qutils/TextureInterfaces.h"

class TexMaxScene {
public:
    TexMaxScene() {
        library = host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexMax.so");
        host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TexMaxFixtures.so");
        host.getRenderer().setThreadCount(2);
    }
    ~TexMaxScene() { end(); }

    Plugin* create(const char* type) { return host.createPlugin(type); }

    void set(Plugin* p, const char* name, const QUtils::ParamItem& v) { host.setParam(p, name, v); }
    void setInt(Plugin* p, const char* name, int v) { set(p, name, QUtils::ParamItem::fromInt(v)); }
    void setFloat(Plugin* p, const char* name, float v) { set(p, name, QUtils::ParamItem::fromFloat(v)); }
    void setColor(Plugin* p, const char* name, const QUtils::Color& c) { set(p, name, QUtils::ParamItem::fromColor(c)); }
    void setAColor(Plugin* p, const char* name, const QUtils::AColor& c) {
        set(p, name, QUtils::ParamItem::fromAColor(c));
    }
    void setVector(Plugin* p, const char* name, const QUtils::Vector& v) {
        set(p, name, QUtils::ParamItem::fromVector(v));
    }
    void connect(Plugin* p, const char* name, Plugin* source) { set(p, name, QUtils::ParamItem::fromPlugin(source)); }

    // A constant colour input with its range and bump vector (range defaults to the colour).
    Plugin* colorInput(const QUtils::AColor& c) { return colorInput(c, c, c); }
    Plugin* colorInput(const QUtils::AColor& c, const QUtils::AColor& low, const QUtils::AColor& high,
                       const QUtils::Vector& bump = QUtils::Vector()) {
        Plugin* p = create("TexMaxFixtureColor");
        setAColor(p, "color", c);
        setAColor(p, "low", low);
        setAColor(p, "high", high);
        setVector(p, "bump", bump);
        return p;
    }
    Plugin* floatInput(float v, float low, float high, const QUtils::Vector& bump = QUtils::Vector()) {
        Plugin* p = create("TexMaxFixtureFloat");
        setFloat(p, "value", v);
        setFloat(p, "low", low);
        setFloat(p, "high", high);
        setVector(p, "bump", bump);
        return p;
    }

    // Render begin (once) and a frame begin at time 0.
    void begin() {
        if (!rendering) host.renderBegin();
        rendering = true;
        host.frameBegin(0.0);
    }
    // A frame begin without render begin: the textures hold no shared noise, so every noise
    // value of the procedural maps is 0.
    void frameWithoutNoise() { host.frameBegin(0.0); }
    void end() {
        if (!rendering) return;
        host.frameEnd();
        host.renderEnd();
        rendering = false;
    }

    // A fresh shading point of render thread 0.
    QUtils::QuilContext& context() {
        QUtils::QuilContext& rc = *host.getRenderer().getShadeContext(0);
        rc.shadeStamp = nextStamp++;
        return rc;
    }

    QUtils::SceneHost host;
    PluginLibDesc* library = nullptr;

private:
    bool rendering = false;
    uint32_t nextStamp = 1;
};

inline QUtils::TextureInterface* colorOf(PluginBase* p) {
    return static_cast<QUtils::TextureInterface*>(PluginBase::getInterface(p, QUtils::TextureInterfaceIDs::Texture));
}
inline QUtils::TextureFloatInterface* floatOf(PluginBase* p) {
    return static_cast<QUtils::TextureFloatInterface*>(
        PluginBase::getInterface(p, QUtils::TextureInterfaceIDs::TextureFloat));
}
inline QUtils::RTTexInterface* gpuOf(PluginBase* p) {
    return static_cast<QUtils::RTTexInterface*>(PluginBase::getInterface(p, QUtils::TextureInterfaceIDs::RTTex));
}
inline TexFixtureProbe* probeOf(PluginBase* p) {
    return static_cast<TexFixtureProbe*>(PluginBase::getInterface(p, TexFixtureProbeID));
}

// The colour of texture p at a shading point.
inline QUtils::AColor colorAt(TexMaxScene& scene, PluginBase* p, const QUtils::Vector& point) {
    QUtils::QuilContext& rc = scene.context();
    rc.shadePointF = point;
    return colorOf(p)->getTexColor(rc);
}

// A named numeric parameter of a test case (integers and booleans given as floats).
struct Setting {
    const char* name;
    float value;
};

// The text a GPU request writes, with the request's result.
struct GPUText {
    int result;
    std::string text;
};
inline GPUText gpuText(PluginBase* p, const char* output, const char* resultVar, const char* target) {
    QUtils::ShaderSource source;
    QUtils::OCLData data;
    QUtils::RTTexInterface* gpu = gpuOf(p);
    if (!gpu) return {-1, ""};
    const int result = gpu->getSource(output, resultVar, target, source, data);
    return {result, source.text()};
}

// A GPU request and what it must answer and write.
struct GPUTextCase {
    Plugin* plugin;
    const char* target;
    int result;
    std::string text;
};
inline void expectGPUTexts(const std::vector<GPUTextCase>& cases, const char* output, const char* resultVar) {
    for (const GPUTextCase& c : cases) {
        SCOPED_TRACE(std::string(c.plugin->getPluginDesc()->getName()) + " " + c.target);
        GPUText out = gpuText(c.plugin, output, resultVar, c.target);
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.text, c.text);
    }
}
