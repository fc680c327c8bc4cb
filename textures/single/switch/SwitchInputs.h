// What the texture-valued switch plug-ins share: the "nodes" and "textures" lists, the default
// texture and the table that frame begin builds from them (node i -> textures[i] asked for the
// variant's result interface).
#pragma once

#include "textures/single/switch/SwitchTable.h"

namespace switchtex {

template <class Interface, InterfaceID resultID>
class SwitchInputs {
public:
    void bind(QUtils::QuilParameterList* params) {
        params->setParamCache("nodes", &nodes);
        params->setParamCache("textures", &textures);
        params->setParamCache("default_texture", &defaultTexture);
    }
    void buildTable() {
        table.build(nodes, textures.getCount(), defaultTexture,
                    [this](int i) { return listedInterface<Interface>(textures, i, resultID); });
    }
    void clearTable() { table.clear(); }
    // The texture of the hit's object (or the default); null when that is not connected.
    Interface* choose(QUtils::QuilContext& rc) const { return table.lookup(rc); }

    QUtils::QuilPluginList nodes;
    QUtils::QuilPluginList textures;
    Interface* defaultTexture = nullptr;
    SwitchTable<Interface*> table;
};

}  // namespace switchtex
