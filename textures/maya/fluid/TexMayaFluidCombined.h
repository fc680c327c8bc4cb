// "TexMayaFluidCombined": the product of the densities of two fluids (an unset one counts as 1
// with the range (0, 1)), so a voxel grid can be shaped by a drop-off; it has no colour.
#pragma once

#include "framework/plugin/QuilPlugin.h"
#include "textures/maya/fluid/MayaFluidTextureInterface.h"

namespace QUtils {

class TexMayaFluidCombinedParams : public QuilParameterListDesc {
public:
    TexMayaFluidCombinedParams();
};

class TexMayaFluidCombined : public QuilPlugin, public MayaFluidTextureInterface {
public:
    explicit TexMayaFluidCombined(QuilPluginDesc* desc);

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }
    void frameBegin(QuilRenderer* renderer) override;

    double getFluidValue(const TracePoint& p) override;
    void getFluidValueRange(float& min, float& max) override;
    Color getFluidColor(const TracePoint&) override { return Color(0.0f, 0.0f, 0.0f); }
    void getFluidColorRange(Color& min, Color& max) override { min = max = Color(0.0f, 0.0f, 0.0f); }

private:
    PluginBase* tex1 = nullptr;
    PluginBase* tex2 = nullptr;
    MayaFluidTextureInterface* fluid1 = nullptr;
    MayaFluidTextureInterface* fluid2 = nullptr;
};

}  // namespace QUtils
