// The parameters of the diffuse BRDF plug-ins and the fill of their sampler at a hit.
#pragma once

#include "materials/brdfs/common/MyDiffuseBRDF.h"
#include "qutils/Parameters.h"
#include "qutils/QuilContext.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

class DiffuseParams {
public:
    // Registers the parameters in listing order; back_color only for the subsurface variant.
    static void describe(QuilParameterListDesc& params, bool withBackColor);
    // Binds the fields (back_color when the list has it).
    void bind(QuilParameterList& list);

    // Fills s for the hit. oneSided: the sampler answers only the side that was hit.
    void fill(QuilContext& sc, bool oneSided, MyDiffuseBRDF& s) const;
    // The subsurface variant: texture colours kept below 0, and under ray flag 0x800000 the
    // back colour (over white) as an opaque diffuse colour.
    void fillForSSS(QuilContext& sc, MyDiffuseBRDF& s) const;

    Color color{1.0f, 1.0f, 1.0f};
    Color transparency;
    float colorTexMult = 1.0f;
    float transparencyTexMult = 1.0f;
    TextureInterface* colorTex = nullptr;
    TextureInterface* transparencyTex = nullptr;
    TextureInterface* backColor = nullptr;
    TextureFloatInterface* roughness = nullptr;
    int useIrradianceMap = 1;

    // The ray flag of the subsurface materials' back-side colour pass.
    static constexpr int backColorPass = 0x800000;

private:
    // Diffuse colour, transparency and roughness at the hit; colours below 0 from textures are
    // raised to 0 when clampBelow is set.
    void surfaceAt(QuilContext& sc, bool clampBelow, Color& d, Color& t, float& r) const;
    // Everything but the colours: normals, light weighting, sides, roughness terms.
    void fillCommon(const QuilContext& sc, float r, MyDiffuseBRDF& s) const;
};

}  // namespace QUtils
