// The per-thread colour cache of colour textures: the last colour a texture returned per render
// thread and shading slot, keyed by the shading point's stamp. Rays marked RAY_NO_CACHE neither
// read nor fill it, and neither does a point with the empty stamp 0. Render threads each touch
// only their own table, so no lock is taken.
#pragma once

#include <cstdint>

#include "framework/plugin/ShadeCache.h"
#include "qutils/QuilContext.h"
#include "qutils/Types.h"

struct ColorCacheEntry {
    uint32_t stamp;
    QUtils::AColor color;
};

class ColorShadeCache : public QUtils::ShadeCache<ColorCacheEntry> {
public:
    bool usableFor(const QUtils::QuilContext& rc) const {
        return exists() && rc.shadeStamp != 0 && !(rc.rayFlags & QUtils::QuilContext::RAY_NO_CACHE);
    }
    // The colour stored for the shading point, or null.
    const QUtils::AColor* find(const QUtils::QuilContext& rc) const {
        const ColorCacheEntry* hit = lookup(rc.threadIndex, rc.shadeIndex, rc.shadeStamp);
        return hit ? &hit->color : nullptr;
    }
    // Stores the colour under the point's stamp, growing the thread's table as needed.
    void store(const QUtils::QuilContext& rc, const QUtils::AColor& color) {
        if (ColorCacheEntry* entry = slot(rc.threadIndex, rc.shadeIndex)) {
            entry->stamp = rc.shadeStamp;
            entry->color = color;
        }
    }
    // The point's stored colour when the cache may answer it, else compute() (then stored).
    template <class Compute>
    QUtils::AColor getOrCompute(const QUtils::QuilContext& rc, Compute compute) {
        const bool cached = usableFor(rc);
        if (cached) {
            if (const QUtils::AColor* hit = find(rc)) return *hit;
        }
        const QUtils::AColor color = compute();
        if (cached) store(rc, color);
        return color;
    }
    // Frame begin: made when absent, else emptied.
    void prepare(QUtils::QuilRenderer* renderer) {
        if (!exists()) build(renderer);
        else clearStamps();
    }
};
