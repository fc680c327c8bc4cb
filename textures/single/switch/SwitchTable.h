// The table of a switch texture: object key -> value, built at frame begin from the "nodes"
// list and a parallel list of values, sorted by key and searched by bisection at each shading
// point. Objects that are not in the table get the default. Render threads only read it.
#pragma once

#include <algorithm>
#include <type_traits>

#include "framework/plugin/QuilPlugin.h"
#include "qutils/QuilContext.h"
#include "qutils/Parameters.h"
#include "qutils/ShadeInterfaces.h"
#include "qutils/TextureInterfaces.h"

namespace switchtex {

// The key a node reports through its geometry-generator interface; false when it has none.
inline bool nodeObjectKey(PluginBase* node, int& key) {
    auto* geometry =
        static_cast<QUtils::GeomGenInterface*>(PluginBase::getInterface(node, InterfaceIDs::GeomGen));
    if (!geometry) return false;
    QUtils::QuilContext defaultContext;
    key = geometry->getObjectKey(defaultContext);
    return true;
}

// The key of the hit's object through its default shade data; false when it reports none.
inline bool hitObjectKey(QUtils::QuilContext& rc, int& key) {
    auto* shadeData = static_cast<QUtils::DefaultQuilShadeData*>(
        PluginBase::getInterface(rc.shadeData, QUtils::ShadeIDs::DefaultShadeData));
    if (!shadeData) return false;
    key = shadeData->getObjectKey(rc);
    return true;
}

template <class Value>
class SwitchTable {
public:
    struct Entry {
        int key;
        Value value;
    };

    SwitchTable() = default;
    SwitchTable(const SwitchTable&) = delete;
    SwitchTable& operator=(const SwitchTable&) = delete;
    ~SwitchTable() { clear(); }

    // Pairs node i with valueAt(i) for i below min(node count, valueCount), leaving out null
    // nodes and nodes without a geometry-generator interface.
    template <class ValueAt>
    void build(const QUtils::QuilPluginList& nodes, int valueCount, Value defaultValue, ValueAt valueAt) {
        clear();
        fallback = defaultValue;
        const int n = std::min(nodes.getCount(), valueCount);
        if (n <= 0) return;
        entries = new Entry[n]();
        for (int i = 0; i < n; ++i) {
            int key;
            if (nodes[i] && nodeObjectKey(nodes[i], key)) entries[count++] = Entry{key, valueAt(i)};
        }
        std::sort(entries, entries + count, [](const Entry& a, const Entry& b) { return a.key < b.key; });
    }

    void clear() {
        delete[] entries;
        entries = nullptr;
        count = 0;
    }

    // The value of the hit's object, or the default.
    Value lookup(QUtils::QuilContext& rc) const {
        int key;
        if (count == 0 || !hitObjectKey(rc, key)) return fallback;
        int lo = 0, hi = count - 1;
        while (lo <= hi) {
            const int mid = (lo + hi) / 2;
            if (entries[mid].key < key)
                lo = mid + 1;
            else if (entries[mid].key > key)
                hi = mid - 1;
            else
                return entries[mid].value;
        }
        return fallback;
    }

    int size() const { return count; }
    const Entry& operator[](int i) const { return entries[i]; }

private:
    Entry* entries = nullptr;
    int count = 0;
    Value fallback = Value();
};

// The i-th plug-in of a list asked for an interface (null when it is null or lacks it). UVW
// generators answer the colour texture's ID too: they are no colour texture.
template <class Interface>
Interface* listedInterface(const QUtils::QuilPluginList& list, int i, InterfaceID id) {
    if constexpr (std::is_same_v<Interface, QUtils::TextureInterface>)
        return id == QUtils::TextureInterfaceIDs::Texture ? QUtils::colorTextureOf(list[i]) : nullptr;
    else
        return static_cast<Interface*>(PluginBase::getInterface(list[i], id));
}

}  // namespace switchtex
