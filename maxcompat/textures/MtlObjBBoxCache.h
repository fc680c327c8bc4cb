// "EXT_MTL_OBJ_BBOX_CACHE": the render-wide record of the object bounding box that an "MtlObjBBox"
// material gave each shading point. The first such material of a render creates it at render
// begin and lists it on the renderer; readers find it there by its interface ID and read entry
// (context's shadeIndex) of table (context's threadIndex), valid while its stamp equals the
// context's shadeStamp.
#pragma once

#include <cstdint>

#include "framework/plugin/PluginBase.h"
#include "framework/plugin/ShadeCache.h"

struct ObjectBoxEntry {
    uint32_t stamp;  // 0: empty
    float min[3];
    float max[3];
};

class MtlObjBBoxCache : public PluginInterface, public QUtils::ShadeCache<ObjectBoxEntry> {
public:
    static constexpr InterfaceID interfaceID = 2007110301;

    InterfaceID getInterfaceID() const override { return interfaceID; }
    const char* getInterfaceName() const override { return "EXT_MTL_OBJ_BBOX_CACHE"; }
    // Made by a material but owned by no plug-in.
    PluginBase* getPlugin() override { return nullptr; }
};
