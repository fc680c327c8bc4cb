// The choice among a list of plug-ins by the material ID of the surface that was hit, shared by
// the multi texture and the multi volume. Frame begin builds one entry per list element: the
// element's interface (null where it does not answer) and its ID from "ids_list" (-1 past the
// end of that list); the choice is disabled when no ID other than -1 was read. Frame end frees
// the entries, so the choice is empty and disabled until the next frame begin.
#pragma once

#include <memory>

#include "framework/plugin/QuilPlugin.h"
#include "qutils/QuilContext.h"
#include "qutils/ShadeInterfaces.h"
#include "textures/single/common/FrameLists.h"

// The material ID of the shading point: -1 without shade data or surface information.
inline int xsiMaterialID(const QUtils::QuilContext& rc) {
    auto* info = static_cast<QUtils::SurfaceInfoInterface*>(
        PluginBase::getInterface(rc.shadeData, QUtils::ShadeIDs::SurfaceInfo));
    return info ? info->getMaterialID(rc) : -1;
}

template <class Interface>
class XsiMaterialChoice {
public:
    void build(QUtils::QuilPluginInterface& plugin, QUtils::QuilRenderer* renderer, const QUtils::QuilPluginList& list,
               InterfaceID interfaceID) {
        release();
        const int n = list.getCount();
        if (n <= 0) return;
        entries.reset(new Entry[n]);
        const double time = frameTimeOf(renderer);
        QUtils::QuilPluginParameter* ids = findListParam(plugin, "ids_list");
        const int given = listCount(ids, time);
        for (int i = 0; i < n; ++i) {
            entries[i].iface = static_cast<Interface*>(PluginBase::getInterface(list[i], interfaceID));
            entries[i].id = i < given ? ids->getInt(i, time) : -1;
            if (i < given && entries[i].id != -1) disabled = false;
        }
        count = n;
    }

    void release() {
        entries.reset();
        count = 0;
        disabled = true;
    }

    // The interface of the first entry whose ID is the shading point's; null when disabled,
    // when no entry matches or when that entry has no interface.
    Interface* chosen(const QUtils::QuilContext& rc) const {
        if (disabled) return nullptr;
        const int id = xsiMaterialID(rc);
        for (int i = 0; i < count; ++i)
            if (entries[i].id == id) return entries[i].iface;
        return nullptr;
    }

    int size() const { return count; }
    Interface* operator[](int i) const { return entries[i].iface; }

private:
    struct Entry {
        Interface* iface = nullptr;
        int id = -1;
    };
    std::unique_ptr<Entry[]> entries;
    int count = 0;
    bool disabled = true;
};
