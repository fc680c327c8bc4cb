#include "volumes/fog/FogShadeData.h"

namespace fog {

using namespace QUtils;

PluginInterface* FogShadeData::getInterface(InterfaceID id) {
    if (id == ShadeIDs::DefaultShadeData) return static_cast<DefaultQuilShadeData*>(this);
    if (id == ShadeIDs::LightList) return static_cast<LightListInterface*>(this);
    return QuilShadeData::getInterface(id);
}

void FogShadeData::release() {
    if (owned) delete lights;
    owned = false;
    lights = nullptr;
    list = nullptr;
}

void FogShadeData::holdTable(LightTable* table, bool own) {
    if (table == lights && own == owned) return;
    release();
    lights = table;
    owned = own && table;
    if (!table) return;
    view.count = table->count();
    view.lights = table->data();
    list = &view;
}

void FogShadeData::holdList(PluginBase* objectList) {
    release();
    list = objectList;
}

}  // namespace fog
