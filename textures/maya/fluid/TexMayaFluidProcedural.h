// "TexMayaFluidProcedural": the density drop-off shapes of a fluid container (gradients, sphere,
// cube, cones) as a fluid without voxel data; it has no colour.
#pragma once

#include "framework/plugin/QuilPlugin.h"
#include "textures/maya/fluid/MayaFluidTextureInterface.h"

namespace QUtils {

class TexMayaFluidProceduralParams : public QuilParameterListDesc {
public:
    TexMayaFluidProceduralParams();
};

class TexMayaFluidProcedural : public QuilPlugin, public MayaFluidTextureInterface {
public:
    explicit TexMayaFluidProcedural(QuilPluginDesc* desc);

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }

    double getFluidValue(const TracePoint& p) override { return density(type, edgeFadeOut, p); }
    void getFluidValueRange(float& min, float& max) override {
        min = 0.0f;
        max = 1.0f;
    }
    Color getFluidColor(const TracePoint&) override { return Color(0.0f, 0.0f, 0.0f); }
    void getFluidColorRange(Color& min, Color& max) override { min = max = Color(0.0f, 0.0f, 0.0f); }

    // The shape's density at p (fluid space): 0 outside the unit cube and for unknown types,
    // clamped to [0, 1] (0 where it is not a number) for every type but the constant.
    static double density(int type, float edgeFadeOut, const TracePoint& p);

private:
    int type = 1;
    float edgeFadeOut = 0.0f;
};

}  // namespace QUtils
