// The shading cache of a NURBS surface: one table of records per render thread, shared by every
// instance of the surface. Record k of a thread belongs to the shading slot k that the core
// gives with a hit; a stamp of 0 marks it empty (frame begin empties every record).
#pragma once

#include <cstdint>

#include "framework/plugin/ShadeCache.h"
#include "qutils/Types.h"

struct ShadingCacheRecord {
    uint32_t stamp;
    QUtils::Vector uvwGradient[3];
};

typedef QUtils::ShadeCache<ShadingCacheRecord> NurbsShadeCache;
