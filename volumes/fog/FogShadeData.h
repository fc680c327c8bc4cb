// The shade data through which the fog hands its lights to the core: a shade data whose default
// queries answer 0 (but primary visibility, 1) and whose light list is the lights a stretch of
// fog sees. The list is the core's NodeLightList: either one borrowed from an object's shade
// data and passed on unchanged, or a view over a light table of the fog or of a gizmo.
#pragma once

#include "framework/plugin/Table.h"
#include "qutils/ShadeData.h"
#include "qutils/ShadeInterfaces.h"

namespace fog {

// Lights as the fog and its gizmos keep them: each entry a light's "EXT_LIGHT" interface, or
// null for an entry that has none.
typedef QUtils::Table<PluginInterface*> LightTable;
constexpr int lightTableStep = 100;

class FogShadeData : public QUtils::QuilShadeData,
                     public QUtils::DefaultQuilShadeData,
                     public QUtils::LightListInterface {
public:
    FogShadeData() = default;
    ~FogShadeData() override { release(); }
    FogShadeData(const FogShadeData&) = delete;
    FogShadeData& operator=(const FogShadeData&) = delete;

    PluginInterface* getInterface(InterfaceID id) override;

    int getNodeValue(int) override { return 0; }
    int getMaterialValue(int) override { return 0; }
    PluginBase* getLightList() override { return list; }

    // Holds a table (null: no list); an owned table is freed when it is replaced or at the end.
    void holdTable(LightTable* table, bool own);
    // Passes an object's own list on unchanged (borrowed).
    void holdList(PluginBase* objectList);
    const LightTable* table() const { return lights; }

private:
    void release();

    bool owned = false;
    LightTable* lights = nullptr;
    QUtils::NodeLightList view;
    PluginBase* list = nullptr;
};

}  // namespace fog
