// "TexMayaFluidTransformed": a fluid placed in the scene as a float and colour texture. The
// shading point is mapped into the fluid's space (through the hit's object-space transform when
// the shade instance offers one, else through the inverse of object_to_world); the density is
// scaled and, with the container's built-in noise on, modulated by the noise texture evaluated
// at the fluid-space point scaled by the container's size. A singular object_to_world places
// no fluid.
#pragma once

#include "qutils/TextureInterfaces.h"
#include "framework/texture/QuilTexture.h"
#include "textures/maya/fluid/MayaFluidTextureInterface.h"

namespace QUtils {

class TexMayaFluidTransformedParams : public QuilParameterListDesc {
public:
    TexMayaFluidTransformedParams();
};

// The inverse of an object-to-world transform, in double precision.
struct WorldToFluid {
    // False (and the transform unusable) when the matrix is singular or the inverse not finite.
    bool invert(const TraceTransform& objectToWorld);
    TracePoint apply(const TracePoint& p) const;

    double rows[3][3] = {};
    double offset[3] = {};
};

class TexMayaFluidTransformed : public QuilTextureFloat, public TextureInterface {
public:
    explicit TexMayaFluidTransformed(QuilPluginDesc* desc);

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }
    void frameBegin(QuilRenderer* renderer) override;

    float getTexFloat(QuilContext& rc) override;
    void getTexFloatBounds(float& min, float& max) override;
    AColor getTexColor(QuilContext& rc) override;
    void getTexColorBounds(AColor& min, AColor& max) override;

private:
    TracePoint fluidPoint(QuilContext& rc) const;
    float noiseFactor(QuilContext& rc, const TracePoint& p) const;

    TraceTransform objectToWorld{1};
    PluginBase* fluidTex = nullptr;
    float valueScale = 1.0f;
    bool noiseOn = false;
    TextureInterface* noiseTex = nullptr;
    TextureFloatInterface* noiseGain = nullptr;
    float noiseSize[3] = {1.0f, 1.0f, 1.0f};

    // Null while fluid_tex has no fluid interface or object_to_world has no inverse.
    MayaFluidTextureInterface* fluid = nullptr;
    WorldToFluid worldToFluid;
};

}  // namespace QUtils
