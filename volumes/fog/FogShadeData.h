// The shade data through which the fog hands its lights to the core: a shade data whose default
// queries answer 0 (but primary visibility, 1) and whose light list is the lights a stretch of
// fog sees. The list is the core's NodeLightList: either one borrowed from an object's shade
// data and passed on unchanged, or a view over a light table: the fog's, a gizmo's, or one that
// combines an object's or a gizmo's lights with the fog's.
#pragma once

#include "framework/plugin/Table.h"
#include "qutils/ShadeData.h"
#include "qutils/ShadeInterfaces.h"

namespace fog {

// Lights as the fog and its gizmos keep them: each entry a light's "EXT_LIGHT" interface, or
// null for an entry that has none.
typedef QUtils::Table<PluginInterface*> LightTable;
constexpr int lightTableStep = 100;

struct ScratchLightTable;

class FogShadeData : public QUtils::QuilShadeData,
                     public QUtils::DefaultQuilShadeData,
                     public QUtils::LightListInterface {
public:
    FogShadeData() = default;
    ~FogShadeData() override;
    FogShadeData(const FogShadeData&) = delete;
    FogShadeData& operator=(const FogShadeData&) = delete;

    PluginInterface* getInterface(InterfaceID id) override;

    int getNodeValue(int) override { return 0; }
    int getMaterialValue(int) override { return 0; }
    PluginBase* getLightList() override { return list; }

    // Hands on a table's lights as they are now (null: no list); the table is borrowed, and
    // held again after it changes.
    void holdTable(const LightTable* table);
    // Passes an object's own list on unchanged (borrowed).
    void holdList(PluginBase* objectList);
    const LightTable* table() const { return lights; }

    // An empty table to combine lights in, the same one on every call, lent to this shade data
    // until its end by the calling thread (so a shade data that asks for one ends on that
    // thread, as a stretch's local one does). A thread's stretches reuse their tables: shading
    // allocates only where stretches nest deeper than before on the thread (a stretch's light
    // queries may shade fog again) or a combination outgrows the table.
    LightTable& scratchTable();

private:
    const LightTable* lights = nullptr;
    QUtils::NodeLightList view;
    PluginBase* list = nullptr;
    ScratchLightTable* scratch = nullptr;
};

}  // namespace fog
