// A scene of Maya utility nodes: quil_TexMaya with value textures (colour, float, vector and
// transform textures whose values and ranges are parameters) and a UVW generator whose
// coordinates are the shading point. The first evaluation begins the render and the frame.
#pragma once

#include <gtest/gtest.h>

#include "qutils/QuilContext.h"
#include "qutils/SceneHost.h"
#include "qutils/TextureInterfaces.h"

namespace mayatest {

using namespace QUtils;

struct NodeScene {
    NodeScene() {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexMaya.so");
        host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TexValueFixtures.so");
        host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TexFixtures.so");
    }
    ~NodeScene() {
        if (begun) {
            host.frameEnd();
            host.renderEnd();
        }
    }

    Plugin* node(const char* name) { return host.createPlugin(name); }
    void set(Plugin* p, const char* name, const ParamItem& v) { ASSERT_EQ(host.setParam(p, name, v), 1) << name; }
    void connect(Plugin* p, const char* name, Plugin* input, const char* output = nullptr) {
        set(p, name, ParamItem::fromPlugin(input, output));
    }

    // A colour texture of value c and range [lo, hi] (c at both ends by default).
    Plugin* color(const AColor& c) { return color(c, c, c); }
    Plugin* color(const AColor& c, const AColor& lo, const AColor& hi) {
        Plugin* p = host.createPlugin("TexValueColor");
        set(p, "value", ParamItem::fromAColor(c));
        set(p, "min", ParamItem::fromAColor(lo));
        set(p, "max", ParamItem::fromAColor(hi));
        set(p, "bounded", ParamItem::fromBool(true));
        return p;
    }
    Plugin* number(float v) { return number(v, v, v); }
    Plugin* number(float v, float lo, float hi) {
        Plugin* p = host.createPlugin("TexValueFloat");
        set(p, "value", ParamItem::fromFloat(v));
        set(p, "min", ParamItem::fromFloat(lo));
        set(p, "max", ParamItem::fromFloat(hi));
        set(p, "bounded", ParamItem::fromBool(true));
        return p;
    }
    Plugin* vector(const Vector& v, const Vector& lo, const Vector& hi) {
        Plugin* p = host.createPlugin("TexValueVector");
        set(p, "value", ParamItem::fromVector(v));
        set(p, "min", ParamItem::fromVector(lo));
        set(p, "max", ParamItem::fromVector(hi));
        set(p, "bounded", ParamItem::fromBool(true));
        return p;
    }
    Plugin* transform(const Transform& t) {
        Plugin* p = host.createPlugin("TexValueTransform");
        set(p, "value", ParamItem::fromTransform(t));
        return p;
    }
    // A UVW generator answering the shading point, valid or not.
    Plugin* uvwGen(bool valid) {
        Plugin* p = host.createPlugin("UVWGenFixture");
        set(p, "base_valid", ParamItem::fromBool(valid));
        return p;
    }

    QuilContext& rc() {
        if (!begun) {
            host.renderBegin();
            host.frameBegin(0.0);
            begun = true;
        }
        return *host.getRenderer().getShadeContext(0);
    }
    TextureInterface* tex(PluginBase* p) {
        rc();
        return static_cast<TextureInterface*>(PluginBase::getInterface(p, TextureInterfaceIDs::Texture));
    }
    TextureFloatInterface* floatTex(PluginBase* p) {
        rc();
        return static_cast<TextureFloatInterface*>(PluginBase::getInterface(p, TextureInterfaceIDs::TextureFloat));
    }
    AColor colorOf(PluginBase* p) { return tex(p)->getTexColor(rc()); }
    float floatOf(PluginBase* p) { return floatTex(p)->getTexFloat(rc()); }
    void colorRange(PluginBase* p, AColor& lo, AColor& hi) { tex(p)->getTexColorBounds(lo, hi); }

    SceneHost host;
    bool begun = false;
};

inline AColor grey(float v, float alpha = 1.0f) { return AColor(v, v, v, alpha); }

}  // namespace mayatest
