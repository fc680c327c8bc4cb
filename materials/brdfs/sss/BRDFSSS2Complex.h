// BRDFSSS2Complex: a complete translucent material. At each hit it stacks, in the core's
// layered BSDF, a Phong specular coat weighted by the Fresnel reflectance of the view ray, a
// diffuse layer and the subsurface sampler of BRDFSSS2 (same profile, pre-pass map and single
// scattering), with colour controls, a refractive single-scatter mode through its own volume
// (single_scatter 3) and the render channels of its "channels" list.
#pragma once

#include "framework/plugin/Table.h"
#include "materials/brdfs/common/SimpleBSDF.h"
#include "materials/brdfs/sss/FastSSS2ComplexBSDF.h"
#include "materials/brdfs/sss/FastSSS2Volume.h"
#include "materials/brdfs/sss/SSSPrepassMap.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

class BRDFSSS2Complex : public SimpleBSDF<FastSSS2ComplexBSDF> {
public:
    // The single_scatter value that marches refracted rays through the material's volume.
    static constexpr int refractiveSingleScatter = 3;

    explicit BRDFSSS2Complex(QuilPluginDesc* desc);

    static QuilParameterListDesc* parameters();

    void renderBegin(QuilRenderer* renderer) override;
    void renderEnd(QuilRenderer* renderer) override;
    void frameBegin(QuilRenderer* renderer) override;
    // flags bit 0: the surface is one-sided.
    void initBSDF(QuilContext& sc, Element* element, int flags) override;

    // The subsurface inputs at the context: reflectance overall x sub-surface colour, radius
    // (centimetres) scatter radius x multiplier; the fallbacks (1, 1, 1), (0.5, 0.5, 0.5) and 2
    // without textures.
    void subsurfaceInputs(QuilContext& sc, Color& reflectance, Color& radius) const;

    // The coat's Fresnel weight of view direction v at unit normal n with relative index eta: 1
    // for a leaving ray that is totally reflected and where the view or the refracted ray
    // grazes the surface, 0 at eta 1.
    static float coatFresnel(const Vector& v, const Vector& n, float eta);

    const SSSPrepassMap& getPrepass() const { return prepass; }
    float getUnitsFactor() const { return unitsFactor; }
    const Table<int>& getChannelIds() const { return channelIds; }
    FastSSS2Volume& getVolume() { return volume; }

private:
    void subsurfaceInputs(QuilContext& sc, const Color& overall, Color& reflectance, Color& radius) const;
    void setUpDiffuse(QuilContext& sc, const Color& overall, MyDiffuseBRDF& d, int oneSided) const;
    void setUpSpecular(QuilContext& sc, PhongBSDF& s, int oneSided) const;

    TextureInterface* overallTex = nullptr;
    TextureInterface* diffuseTex = nullptr;
    TextureInterface* subsurfaceTex = nullptr;
    TextureInterface* radiusTex = nullptr;
    TextureFloatInterface* diffuseAmountTex = nullptr;
    TextureFloatInterface* radiusMultTex = nullptr;
    TextureInterface* specularTex = nullptr;
    TextureFloatInterface* specularAmountTex = nullptr;
    TextureFloatInterface* glossinessTex = nullptr;
    int specularSubdivs = 8;
    float cutoffThreshold = 0.01f;
    int traceReflections = 0;
    int reflectionDepth = 5;
    int singleScatterParam = 1;  // 0 to 3; the profile takes 3 as 2
    float unitsFactor = 100.0f;
    int prepassRate = -1;
    float scale = 1.0f;
    float interpolationAccuracy = 1.0f;
    SSSPrepassMap prepass;
    Table<int> channelIds{100};
    FastSSS2Volume volume;
};

}  // namespace QUtils
