// BRDFSSS2: the fast subsurface-scattering material. The user gives the total diffuse
// reflectance and the mean scatter radius (centimetres) per colour channel; the profile
// inverts the reflectance into an albedo table every frame and each hit derives its dipole
// coefficients from it. Multiple scattering comes from the pre-pass light map, registered with
// the renderer at render begin when front or back scattering is on.
#pragma once

#include "materials/brdfs/common/SimpleBSDF.h"
#include "materials/brdfs/sss/FastSSS2BSDF.h"
#include "materials/brdfs/sss/SSSPrepassMap.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

class BRDFSSS2 : public SimpleBSDF<FastSSS2BSDF> {
public:
    explicit BRDFSSS2(QuilPluginDesc* desc);

    static QuilParameterListDesc* parameters();

    void renderBegin(QuilRenderer* renderer) override;
    void frameBegin(QuilRenderer* renderer) override;
    void initBSDF(QuilContext& sc, Element* element, int flags) override;

    const SSSPrepassMap& getPrepass() const { return prepass; }
    float getUnitsFactor() const { return unitsFactor; }

private:
    TextureInterface* reflectanceTex = nullptr;
    TextureInterface* radiusTex = nullptr;
    TextureFloatInterface* radiusMultTex = nullptr;
    int prepassRate = -1;
    float scale = 1.0f;
    float interpolationAccuracy = 1.0f;
    const Color defaultReflectance{0.81f, 0.81f, 0.69f};
    const Color defaultRadius{0.92f, 0.52f, 0.175f};
    float unitsFactor = 100.0f;
    SSSPrepassMap prepass;
};

}  // namespace QUtils
