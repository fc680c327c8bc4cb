// A scene of the custom bitmap texture: loaded alone from its library, placed by the fixture
// UVW generator, and shaded with contexts whose shade data names an image ("bmpname").
#pragma once

#include <string>

#include "framework/tests/texture/TextureTestScene.h"
#include "qutils/ShadeInterfaces.h"
#include "textures/single/common/tests/BitmapTestImages.h"

namespace bitmaptest {

using namespace QUtils;

inline const AColor none(0.0f, 0.0f, 0.0f, 0.0f);

// Shade data of an object with at most one text attribute.
class NamedShadeData : public PluginBase, public DefaultQuilShadeData {
public:
    NamedShadeData(const char* attribute, const char* value) : attribute(attribute), value(value) {}
    PluginInterface* getInterface(InterfaceID id) override {
        if (id == ShadeIDs::DefaultShadeData) return static_cast<DefaultQuilShadeData*>(this);
        return PluginBase::getInterface(id);
    }
    int getNodeValue(int) override { return 0; }
    int getMaterialValue(int) override { return 0; }
    const char* getUserAttribute(const char* name) override { return attribute == name ? value.c_str() : nullptr; }

private:
    std::string attribute, value;
};

class CustomBitmapScene : public TextureTestScene {
public:
    explicit CustomBitmapScene(int threads = 2) : TextureTestScene(threads) {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexCustomBitmap.so");
        texture = create("TexCustomBitmap");
        connect(texture, "uvwgen", create("UVWGenFixture"));
        addTestImage("c:/temp/first.png");
        StandInBitmaps::addImage("c:/temp/second.png", 1, 1, {AColor(0.0f, 1.0f, 0.0f, 1.0f)});
        StandInBitmaps::resetRecord();
    }
    ~CustomBitmapScene() {
        end();
        StandInBitmaps::clearImages();
    }
    QuilContext contextOn(PluginBase* shadeData, float u, float v, bool filtered = false) {
        QuilContext rc = context();
        rc.shadeData = shadeData;
        rc.renderer = &renderer();
        rc.shadePointF = Vector(u, v, 0.0f);
        rc.filterTextures = filtered ? 1 : 0;
        return rc;
    }
    AColor at(PluginBase* shadeData, float u, float v, bool filtered = false) {
        QuilContext rc = contextOn(shadeData, u, v, filtered);
        return colorOf(texture)->getTexColor(rc);
    }

    Plugin* texture;
};

}  // namespace bitmaptest
