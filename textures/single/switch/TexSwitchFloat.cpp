/*
 * Returns the float of the texture paired with the hit's object. The inputs are bound at
 * construction and paired into a table at frameBegin. Value and bump calls then make the same
 * lookup, so both come from the same texture. frameEnd drops the table entries.
 */
#include "textures/single/switch/TexSwitchFloat.h"

#include <algorithm>

#include "textures/single/common/EmbeddedParamsDesc.h"

using namespace QUtils;

namespace {

class TexSwitchFloatParams : public QuilParameterListDesc {
public:
    TexSwitchFloatParams() {
        addParamPlugin("nodes", InterfaceIDs::QuilPlugin, PARAM_LIST);
        addParamPlugin("textures", TextureInterfaceIDs::TextureFloat, PARAM_LIST);
        addParamTextureFloat("default_texture");
    }
};

}  // namespace

TexSwitchFloat::TexSwitchFloat(QuilPluginDesc* desc) : QuilTextureFloat(desc) { inputs.bind(getParameterList()); }

void TexSwitchFloat::frameBegin(QuilRenderer* renderer) {
    QuilTextureFloat::frameBegin(renderer);
    inputs.buildTable();
}

void TexSwitchFloat::frameEnd(QuilRenderer*) { inputs.clearTable(); }

// A null choice, from an empty slot or a missing default, gives 0.
float TexSwitchFloat::getTexFloat(QuilContext& rc) {
    TextureFloatInterface* chosen = inputs.choose(rc);
    return chosen ? chosen->getTexFloat(rc) : 0.0f;
}

// Reads the table, so it reflects the lists as they were at the last frameBegin.
void TexSwitchFloat::getTexFloatBounds(float& min, float& max) {
    if (inputs.table.size() == 0) {
        min = max = 0.0f;
        return;
    }
    // The ends start inverted so that the first texture sets both; any records whether one did,
    // since null entries are skipped.
    min = 1e30f;
    max = -1e30f;
    bool any = false;
    for (int i = 0; i < inputs.table.size(); ++i) {
        TextureFloatInterface* t = inputs.table[i].value;
        if (!t) continue;
        any = true;
        float lo, hi;
        t->getTexFloatBounds(lo, hi);
        min = std::min(min, lo);
        max = std::max(max, hi);
    }
    if (!any) min = max = 0.0f;  // no texture: as an empty table
}

Vector TexSwitchFloat::getTexBumpVector(QuilContext& rc) {
    TextureFloatInterface* chosen = inputs.choose(rc);
    return chosen ? chosen->getTexBumpVector(rc) : Vector();
}

QuilPluginDesc& texSwitchFloatDesc() {
    static EmbeddedParamsDesc<TexSwitchFloat, TexSwitchFloatParams> desc(2009100802, "TexSwitchFloat",
                                                                         {TextureInterfaceIDs::TextureFloat});
    return desc;
}
