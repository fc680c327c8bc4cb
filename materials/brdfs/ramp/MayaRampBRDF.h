// The sampler of the ramp material at one shading point: a diffuse term read from the colour
// ramp (by light angle, facing angle or the light's brightness) and a Blinn-style highlight
// coloured by the specular ramp and shaped by the roll-off ramp, per light; reflections,
// refractions, environment, ambient and incandescence once per hit (traceForward). The material
// fills a pooled element per hit; its ramps are read-only while the frame renders.
#pragma once

#include "materials/brdfs/ramp/Ramp.h"
#include "qutils/Samplers.h"

namespace QUtils {

class VolumetricInterface;

// The alpha of a transparency: max(0, 1 - t) per component.
inline Color alphaOfTransparency(const Color& t) {
    return Color(1.0f - t.r > 0.0f ? 1.0f - t.r : 0.0f, 1.0f - t.g > 0.0f ? 1.0f - t.g : 0.0f,
                 1.0f - t.b > 0.0f ? 1.0f - t.b : 0.0f);
}

// The seven ramps of the material.
struct MayaRampSet {
    ColorRamp color, transparency, incandescence, specular, environment;
    FloatRamp rollOff, reflectivity;
};

// What the material evaluated or read for one hit, besides its ramps.
struct MayaRampHitValues {
    float diffuseFactor;  // diffuse value x (1 - forward scatter)
    float eccentricity;
    float specularity;
    AColor ambient;
    int refractions;
    int refractionLimit;
    int reflectionLimit;
    float ior;
    VolumetricInterface* volume;
};

class MayaRampBRDF : public BRDFSampler, public BSDFSampler {
public:
    // Set-up at a hit. The context's shading normal is negated while the transparency ramp is
    // read on a back-side hit and is the same afterwards.
    void fill(QuilContext& sc, const MayaRampSet& ramps, const MayaRampHitValues& values);

    Color eval(const QuilContext& sc, const Vector& dir, Color& light, Color& origLight, float probLight,
               int flags) override;
    void multiplyLight(float) override {}
    Color getDiffuseColor(Color& light) override {
        light = Color();
        return Color();
    }
    Color getLightMult(Color& light) override {
        light = Color(1.0f, 1.0f, 1.0f);
        return light;
    }
    void traceForward(QuilContext& sc, int) override;
    Color getTransparency(const QuilContext&) override { return transparency; }

    // The Blinn exponent of an eccentricity: -1 above 0.9999, else 1/(1 - e)^3.5 - 1.
    static float eccentricityToExponent(float e);

    BRDFSampler* getBRDF(int side) override { return side == (backSide ? 1 : 0) ? this : nullptr; }
    QuilVolume* getVolume(const QuilContext&) override;

    // Fields in the order the fill writes them.
    const ColorRamp* colorRamp = nullptr;
    float diffuseFactor = 0.0f;
    const ColorRamp* specularRamp = nullptr;
    const FloatRamp* rollOffRamp = nullptr;
    float specularExponent = 0.0f;
    float specularity = 0.0f;
    const ColorRamp* incandescenceRamp = nullptr;
    const ColorRamp* environmentRamp = nullptr;
    const FloatRamp* reflectivityRamp = nullptr;
    int refractions = 0;
    int refractionDepthLimit = 0;
    float ior = 1.0f;
    VolumetricInterface* volume = nullptr;
    Matrix worldToTangent;  // (d . U, d . V, d . n) of a world vector d
    int backSide = 0;
    int reflectionDepthLimit = 0;
    unsigned char opaquePart = 0;
    Color transparency;
    AColor ambient;
    unsigned char brightnessInput = 0;
    float brightness = 0.0f;

private:
    Color diffuseTerm(QuilContext& sc, float cosLight, float facing, const Color& light);
    Color specularTerm(QuilContext& sc, const Vector& dir, float cosLight, float facing, const Color& light,
                       float probLight) const;
    // The relative index of refraction at the hit (the volume behind the surface against the one
    // the ray travels in), for the traced refraction.
    float relativeIOR(QuilContext& sc) const;
    // Traces a spawned ray of weight w (kind 0) with the flags along dir; the colour times w.
    static Color traceWeighted(QuilContext& sc, float w, int flags, const Vector& dir);
};

}  // namespace QUtils
