// "EXT_MAYA_FLUID_TEXTURE": a fluid asked for its density or colour at a point of its own space,
// the unit cube centred at the origin (each axis from -0.5 to 0.5). Voxel grids, procedural
// drop-off shapes and their products answer it; the placed fluid texture reads it.
#pragma once

#include "framework/plugin/PluginBase.h"
#include "qutils/Types.h"

namespace QUtils {

class MayaFluidTextureInterface : public PluginInterface {
public:
    static constexpr InterfaceID interfaceID = 2010040601;
    InterfaceID getInterfaceID() const override { return interfaceID; }
    const char* getInterfaceName() const override { return "EXT_MAYA_FLUID_TEXTURE"; }

    virtual double getFluidValue(const TracePoint& p) = 0;
    virtual void getFluidValueRange(float& min, float& max) = 0;
    virtual Color getFluidColor(const TracePoint& p) = 0;
    virtual void getFluidColorRange(Color& min, Color& max) = 0;
};

// The fluid interface of a plug-in, or null.
inline MayaFluidTextureInterface* fluidTextureOf(PluginBase* plugin) {
    return static_cast<MayaFluidTextureInterface*>(
        PluginBase::getInterface(plugin, MayaFluidTextureInterface::interfaceID));
}

}  // namespace QUtils
