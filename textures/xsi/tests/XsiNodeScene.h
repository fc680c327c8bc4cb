// quil_TexXSI's node plug-ins in the stand-in core's host with the texture fixtures: constant
// and counted colour inputs, float and colour results at a fresh shading point.
#pragma once

#include <vector>

#include "textures/single/common/tests/ProceduralTestScene.h"

struct XsiNodeScene : ProceduralTestScene {
    explicit XsiNodeScene(const char* plugin) : ProceduralTestScene("TexXSI", plugin) {}

    // A fixture colour texture of that colour and colour bounds.
    Plugin* fixture(const QUtils::AColor& c, const QUtils::AColor& lo = QUtils::AColor(0.0f, 0.0f, 0.0f, 0.0f),
                    const QUtils::AColor& hi = QUtils::AColor(1.0f, 1.0f, 1.0f, 1.0f)) {
        Plugin* p = create("TexFixtureCommon");
        setColor(p, "raw_color", c);
        setColor(p, "raw_min", lo);
        setColor(p, "raw_max", hi);
        return p;
    }
    Plugin* floatFixture(float v) {
        Plugin* p = create("TexFixtureFloat");
        setFloat(p, "value", v);
        return p;
    }
    void setPlugins(Plugin* p, const char* name, const std::vector<Plugin*>& plugins) {
        std::vector<QUtils::ParamItem> items;
        for (Plugin* q : plugins) items.push_back(QUtils::ParamItem::fromPlugin(q));
        set(p, name, QUtils::ParamItem::list(items));
    }

    QUtils::TextureFloatInterface* floatTexture() {
        return static_cast<QUtils::TextureFloatInterface*>(
            PluginBase::getInterface(texture, QUtils::TextureInterfaceIDs::TextureFloat));
    }
    float value() {
        QUtils::QuilContext rc = context();
        return floatTexture()->getTexFloat(rc);
    }
    float value(QUtils::QuilContext& rc) { return floatTexture()->getTexFloat(rc); }
    void floatRange(float& min, float& max) { floatTexture()->getTexFloatBounds(min, max); }
    QUtils::AColor color() { return at(0.5f, 0.5f); }
};
