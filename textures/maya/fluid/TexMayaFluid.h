// "TexMayaFluid": a voxel-grid fluid (densities in "values", colours in "color_values", read at
// frame begin and released at frame end). As a fluid it answers lookups in its own space; as a
// float and colour texture it looks up the shading point directly.
#pragma once

#include "framework/plugin/QuilPlugin.h"
#include "qutils/TextureInterfaces.h"
#include "textures/maya/fluid/FluidGrid.h"
#include "textures/maya/fluid/MayaFluidTextureInterface.h"

namespace QUtils {

class TexMayaFluidParams : public QuilParameterListDesc {
public:
    TexMayaFluidParams();
};

class TexMayaFluid : public QuilPlugin,
                     public MayaFluidTextureInterface,
                     public TextureInterface,
                     public TextureFloatInterface {
public:
    explicit TexMayaFluid(QuilPluginDesc* desc);

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }

    void frameBegin(QuilRenderer* renderer) override;
    void frameEnd(QuilRenderer* renderer) override;

    double getFluidValue(const TracePoint& p) override { return density.lookup(p); }
    void getFluidValueRange(float& min, float& max) override { density.range(min, max); }
    Color getFluidColor(const TracePoint& p) override { return colors.lookup(p); }
    void getFluidColorRange(Color& min, Color& max) override { colors.range(min, max); }

    float getTexFloat(QuilContext& rc) override;
    void getTexFloatBounds(float& min, float& max) override { density.range(min, max); }
    AColor getTexColor(QuilContext& rc) override;
    void getTexColorBounds(AColor& min, AColor& max) override;

private:
    int sizeX = 1, sizeY = 1, sizeZ = 1;
    int interpolationType = 0;
    FluidGrid<float> density;
    FluidGrid<Color> colors;
};

}  // namespace QUtils
