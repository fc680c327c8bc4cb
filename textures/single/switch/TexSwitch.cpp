/*
 * Shades each hit with the colour texture paired with its object. The constructor binds the
 * parameters to inputs, frameBegin turns them into a sorted table, and the colour and bump calls
 * look the hit up in it. The bounds walk the same table, so they too need frameBegin to have run.
 * frameEnd frees the entries.
 */
#include "textures/single/switch/TexSwitch.h"

#include <algorithm>

#include "textures/single/common/EmbeddedParamsDesc.h"

using namespace QUtils;

namespace {

class TexSwitchParams : public QuilParameterListDesc {
public:
    TexSwitchParams() {
        addParamPlugin("nodes", InterfaceIDs::QuilPlugin, PARAM_LIST);
        addParamPlugin("textures", TextureInterfaceIDs::Texture, PARAM_LIST);
        addParamTexture("default_texture");
    }
};

}  // namespace

TexSwitch::TexSwitch(QuilPluginDesc* desc) : QuilTexture(desc) { inputs.bind(getParameterList()); }

void TexSwitch::frameBegin(QuilRenderer* renderer) {
    QuilTexture::frameBegin(renderer);
    inputs.buildTable();
}

void TexSwitch::frameEnd(QuilRenderer*) { inputs.clearTable(); }

// An object listed with an unusable texture has a null entry and gets opaque black, not the
// default texture.
AColor TexSwitch::getTexColor(QuilContext& rc) {
    TextureInterface* chosen = inputs.choose(rc);
    return chosen ? chosen->getTexColor(rc) : AColor(0.0f, 0.0f, 0.0f, 1.0f);
}

void TexSwitch::getTexColorBounds(AColor& min, AColor& max) {
    if (inputs.table.size() == 0) {
        min = max = AColor(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    // The inverted start lets the first texture replace both ends: [0.2, 0.5] joined with [0.4,
    // 0.9] gives [0.2, 0.9].
    min = AColor(1e30f, 1e30f, 1e30f, 1e30f);
    max = AColor(-1e30f, -1e30f, -1e30f, -1e30f);
    bool any = false;
    for (int i = 0; i < inputs.table.size(); ++i) {
        TextureInterface* t = inputs.table[i].value;
        if (!t) continue;
        any = true;
        AColor lo, hi;
        t->getTexColorBounds(lo, hi);
        for (int c = 0; c < 3; ++c) {
            min.color[c] = std::min(min.color[c], lo.color[c]);
            max.color[c] = std::max(max.color[c], hi.color[c]);
        }
        min.alpha = std::min(min.alpha, lo.alpha);
        max.alpha = std::max(max.alpha, hi.alpha);
    }
    if (!any) min = max = AColor(0.0f, 0.0f, 0.0f, 0.0f);  // no texture: as an empty table
}

Vector TexSwitch::getTexBumpVector(QuilContext& rc) {
    TextureInterface* chosen = inputs.choose(rc);
    return chosen ? chosen->getTexBumpVector(rc) : Vector();
}

QuilPluginDesc& texSwitchDesc() {
    // Built on the first call, so the order of first calls sets the order of the descriptors.
    static EmbeddedParamsDesc<TexSwitch, TexSwitchParams> desc(2009100801, "TexSwitch", {TextureInterfaceIDs::Texture});
    return desc;
}
