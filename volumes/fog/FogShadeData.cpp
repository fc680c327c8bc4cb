/*
 * Keeps the light list the fog answers light queries with, and lends out tables for combined
 * lists. holdTable and holdList each replace what the other left, so the list handed out is the
 * one held last. Scratch tables move between a shade data and a per-thread stack: scratchTable
 * takes one or allocates it, and the destructor gives it back.
 */
#include "volumes/fog/FogShadeData.h"

namespace fog {

using namespace QUtils;

struct ScratchLightTable {
    LightTable table{lightTableStep};
    ScratchLightTable* next = nullptr;
};

namespace {

// The tables a thread's shade data have given back, freed when the thread ends.
class SpareTables {
public:
    ~SpareTables() {
        while (ScratchLightTable* t = pop()) delete t;
    }
    ScratchLightTable* pop() {
        ScratchLightTable* t = head;
        if (t) head = t->next;
        return t;
    }
    void push(ScratchLightTable* t) {
        t->next = head;
        head = t;
    }

private:
    ScratchLightTable* head = nullptr;
};

thread_local SpareTables spareTables;

}  // namespace

FogShadeData::~FogShadeData() {
    if (scratch) spareTables.push(scratch);
}

PluginInterface* FogShadeData::getInterface(InterfaceID id) {
    if (id == ShadeIDs::DefaultShadeData) return static_cast<DefaultQuilShadeData*>(this);
    if (id == ShadeIDs::LightList) return static_cast<LightListInterface*>(this);
    return QuilShadeData::getInterface(id);
}

void FogShadeData::holdTable(const LightTable* table) {
    lights = table;
    list = nullptr;
    if (!table) return;
    view.count = table->count();
    view.lights = table->data();
    list = &view;
}

void FogShadeData::holdList(PluginBase* objectList) {
    lights = nullptr;
    list = objectList;
}

LightTable& FogShadeData::scratchTable() {
    if (!scratch) {
        scratch = spareTables.pop();
        if (!scratch) scratch = new ScratchLightTable;
    }
    // A reused table may still hold an earlier stretch's lights.
    scratch->table.setCount(0);
    return scratch->table;
}

}  // namespace fog
