// The per-hit parameter record of the main material: its textures and options evaluated at one
// shading point, filled in place at every newBSDF and read by the layered BRDF that holds it.
// Members marked "layered BRDF" are left by the fill and written per shaded side.
#pragma once

#include "framework/plugin/Table.h"
#include "qutils/Types.h"

namespace QUtils {

class QuilVolume;
class TextureInterface;
class UVWGenInterface;

struct LayeredBRDFParams {
    // Per-hit colours; the first three already multiplied by the opacity.
    Color diffuseColor, reflectionColor, refractionColor, translucencyColor;
    int reflectTrace;  // after the render settings

    // Layered BRDF: the layer weights of the shaded side.
    Color diffuseWeight, reflectWeight, refractWeight, translucencyWeight, refractFilter;

    Color transparency;  // 1 - opacity in every channel
    int doubleSided;
    Table<int>* sharedTable;  // the material's light-channel indices

    // The hit as the material sees it (negated and inverted when the core flipped the normals)...
    Vector orientedNormal, orientedGNormal;
    int orientedBackSide;
    // ...and the context's values at the fill, rewritten by the layered BRDF for the shaded side.
    Vector normal, gnormal;
    int backSide;
    unsigned char internalReflection;  // layered BRDF

    int giOn;
    int giSubdivs;

    float roughness;
    float reflectGlossiness;
    int reflectSubdivs;
    int fresnel;
    int sideReflectTrace;  // layered BRDF
    int reflectDepth;
    Color reflectExitColor;
    float hilightGlossiness;
    int reflectionOn;
    float fresnelIOR;
    int reflectTraceParam;
    int reflectOnBack;

    float refractGlossiness;
    int refractSubdivs;
    float refractIOR;
    int refractTrace;  // after the render settings
    int refractDepth;
    int refractTraceParam;
    int refractAffectAlpha;

    Color fogColor;  // the frame's transmittance per unit of distance
    float fogExponent;

    float translucencyLightMult;
    float scatterExponent;
    float scatterCoeff;
    float translucencyThickness;

    Color refractExitColor;
    int refractExitColorOn;
    int refractAffectShadows;
    int translucencyMode;

    float anisotropy;
    float anisotropyRotation;  // degrees
    int anisotropyDerivation;
    int anisotropyAxis;
    float hilightSoften;
    UVWGenInterface* uvwgen;

    int glossyRaysAsGI;
    int giReflectCaustics;
    int giRefractCaustics;

    float cutoff;
    int useIrradianceMap;
    int energyMode;

    TextureInterface* environmentOverride;
    int environmentPriority;  // INT_MIN without an override

    int spare[4];  // cleared at every fill

    int fogOn;
    QuilVolume* volume;
    int clampColors;

    int dimDistanceOn;
    float dimDistance;
    float dimFalloff;

    int dispersionOn;
    float dispersion;  // Abbe number
    int fixDarkEdges;
};

}  // namespace QUtils
