/*
 * Gives each listed object an integer instead of a texture. The constructor caches the nodes and
 * the default, while frameBegin reads the values by name at the frame's time. It pairs them with
 * the nodes in the table that getTexInt searches, and frameEnd empties that table.
 */
#include "textures/single/switch/TexSwitchInt.h"

#include "geometry/mesh/SharedArrays.h"
#include "qutils/QuilRenderer.h"
#include "textures/single/common/EmbeddedParamsDesc.h"

using namespace QUtils;

namespace {

class TexSwitchIntParams : public QuilParameterListDesc {
public:
    TexSwitchIntParams() {
        addParamPlugin("nodes", InterfaceIDs::QuilPlugin, PARAM_LIST);
        addParamInt("values", 0, PARAM_LIST);
        addParamInt("default", 0);
    }
};

// The "values" list at the time: the core's own list when it hands it out whole, else a copy
// read element by element.
RefArray<int> readValues(QuilPluginParameter* values, double time) {
    RefArray<int> list = values->getIntList(time);
    // A null data pointer means the list was not handed over whole, so the elements are fetched
    // one at a time below.
    if (list.data) return list;
    const int n = values->getCount(time);
    allocateRefArray(list, n);
    for (int i = 0; i < list.count; ++i) list[i] = values->getInt(i, time);
    return list;
}

}  // namespace

TexSwitchInt::TexSwitchInt(QuilPluginDesc* desc) : QuilTextureInt(desc) {
    QuilParameterList* params = getParameterList();
    params->setParamCache("nodes", &nodes);
    params->setParamCache("default", &defaultValue);
}

void TexSwitchInt::frameBegin(QuilRenderer* renderer) {
    QuilTextureInt::frameBegin(renderer);
    QuilPluginParameter* values = getParameterList()->getParam("values");
    // Without a renderer there is no frame time, so the values are read at time 0.
    const double time = renderer ? renderer->getFrameData()->frameTime : 0.0;
    RefArray<int> list;
    if (values) list = readValues(values, time);
    // The table copies each integer while build runs, so capturing the local list by reference is
    // enough. Three nodes with two values make at most two entries.
    table.build(nodes, list.count, defaultValue, [&list](int i) { return list[i]; });
}

void TexSwitchInt::frameEnd(QuilRenderer*) { table.clear(); }

QuilPluginDesc& texSwitchIntDesc() {
    static EmbeddedParamsDesc<TexSwitchInt, TexSwitchIntParams> desc(2009100803, "TexSwitchInt",
                                                                     {TextureInterfaceIDs::TextureInt});
    return desc;
}
