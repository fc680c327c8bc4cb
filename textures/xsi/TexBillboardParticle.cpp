// TexBillboardParticle: the parameter set of the billboard particle shader, registered so that
// scenes carrying it load and render. The colour is one fixed dark red; no parameter or input
// changes it.
#include "textures/xsi/XsiDescriptors.h"
#include "textures/xsi/XsiPatternTexture.h"

using namespace QUtils;

namespace {
// Returns one constant from each colour lookup while still accepting a full set of particle
// settings. The descriptor declares the parameters and publishes them, newPlugin creates the
// texture, and the texture's constructor binds the same parameters to member arrays. Lookups then
// go straight to the constant without reading those arrays. The descriptor and the texture are
// tied together only by the parameter names, so a name has to be spelled alike in both places.
const AColor billboardColor(0.5f, 0.0f, 0.0f, 1.0f);
}

class TexBillboardParticle : public XsiPatternTexture {
public:
    // Hands the parameter list the address of one array element per name. Without a list nothing
    // is bound and the members keep their zero initialisers, which the colour methods can live
    // with because they read none of them.
    explicit TexBillboardParticle(QuilPluginDesc* desc) : XsiPatternTexture(desc, 4) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        // Position pairs a name with its slot, so "Shape", the fourth name, lands in ints[3].
        static const char* const intParams[] = {"NormalType", "Direction",   "TextureSpace",   "Shape",
                                                "FollowVelocity", "UseShading", "AmbientType", "SpecularType",
                                                "IrradianceType", "RadianceType"};
        static const char* const floatParams[] = {"SelfShadow",   "AmbientPart",    "SpecularPart", "SpecularCoeff",
                                                  "IrradiancePart", "RadiancePart", "ColourBurn"};
        static const char* const textureParams[] = {"clr_txt",    "AmbienceClr",   "AmbientClr",
                                                    "SpecularClr", "IrradianceClr", "RadianceClr"};
        // The three loop bounds repeat the array sizes by hand: a new name needs its list, its
        // member array and its bound changed together, or the loop misses it or runs past an end.
        for (int i = 0; i < 10; ++i) params->setParamCache(intParams[i], &ints[i]);
        for (int i = 0; i < 7; ++i) params->setParamCache(floatParams[i], &floats[i]);
        for (int i = 0; i < 6; ++i) params->setParamCache(textureParams[i], &textures[i]);
    }

    // Ignores both arguments, so even a connected "clr_txt" is not evaluated.
    AColor getColorAtUVW(QuilContext&, const Vector&) override { return billboardColor; }

    // Both ends are the same colour, which is the exact range of a constant.
    void getColorRange(AColor& min, AColor& max) override { min = max = billboardColor; }

private:
    // Bound so the scene's values are kept; none affects the colour.
    int ints[10] = {};
    // These zeros differ from the descriptor, which gives 1 to all of these but "ColourBurn"; with
    // no reader the difference has no effect on the result.
    float floats[7] = {};
    TextureInterface* textures[6] = {};
};

// Declares 23 parameters: ten integers, seven floats and six textures, matching the three lists in
// the texture's constructor in name and kind.
TexBillboardParticleDesc::TexBillboardParticleDesc()
    : XsiPluginDesc(2008111056, "TexBillboardParticle", 0), params(0) {
    params.addParamTexture("clr_txt", -1, "Color texture, the particles'color");
    params.addParamInt("NormalType", 0, -1, "Surface Normal Type: Billboard or Spherical");
    params.addParamInt("Direction", 0, -1, "Face Direction: Camera, Incoming ray, Camera and Lights, Use Rotation");
    // The apostrophe is the typographic one of the single-byte code page (0x92).
    params.addParamInt("TextureSpace", 0, -1, "Planar, Particle\x92s Local Space, Cloud\x92s Local Space, World Space");
    params.addParamInt("Shape", 0, -1, "Shape: Square, Rectangular or Circular");
    params.addParamInt("FollowVelocity", 0, -1,
                       "Particle billboard rotates in the direction of the velocity. This is disabled if the "
                       "billboard Face Direction is set to Use Rotation");
    params.addParamFloat("SelfShadow", 1.0f, -1,
                         "Shadows cast by the particles onto themselves are attenuated by this factor");
    params.addParamInt("UseShading", 0, -1,
                       "Applies a simple shading model to the particles. If not selected, only shadows are "
                       "calculated, and the particles are still visible even if no lights are applied to the cloud.");
    params.addParamInt("AmbientType", 0, -1,
                       "% of Base Color (particle type color), Use Ambient Color (the values of the Color sliders "
                       "below), or None.");
    params.addParamTexture("AmbienceClr", -1, "Ambience colour");
    params.addParamTexture("AmbientClr", -1, "Ambient colour");
    params.addParamFloat("AmbientPart", 1.0f, -1, "Ambient % of base");
    // The three type texts end in a space, without a closing parenthesis.
    params.addParamInt("SpecularType", 0, -1, "Specular type (0 = none, 1 = colour, 2 = % of base ");
    params.addParamTexture("SpecularClr", -1, "Specular colour");
    params.addParamFloat("SpecularPart", 1.0f, -1, "Specular % of base");
    params.addParamFloat("SpecularCoeff", 1.0f, -1, "Specular coeff");
    params.addParamInt("IrradianceType", 0, -1, "Irradiance type (0 = none, 1 = colour, 2 = % of base ");
    params.addParamTexture("IrradianceClr", -1, "Irradiance colour");
    params.addParamFloat("IrradiancePart", 1.0f, -1, "Irradiance % of base");
    params.addParamInt("RadianceType", 0, -1, "Radiance type (0 = none, 1 = colour, 2 = % of base ");
    params.addParamTexture("RadianceClr", -1, "Radiance colour");
    params.addParamFloat("RadiancePart", 1.0f, -1, "Radiance % of base");
    params.addParamFloat("ColourBurn", 0.0f, -1, "Amount of colour burn to apply");
    publish(params);
}

// Each call allocates a separate texture; the PluginBase argument is not used.
Plugin* TexBillboardParticleDesc::newPlugin(PluginBase*) { return new TexBillboardParticle(this); }
