/*
 * Turns the raw colour, bump and bounds of a texture into its final results, applying the shared
 * adjustment parameters. The constructor ties each parameter to a field by name, and shading reads
 * those fields. getTexColor() tries the per-point cache first, then evaluates, handles invalid
 * coordinates and adjusts. The cache is reset at render begin, prepared at each frame begin and
 * freed at render end.
 */
#include "framework/texture/CommonTexture.h"

#include "framework/texture/FiniteColorMath.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"

using namespace QUtils;

// The order here is the order of the description, which the tests check by index. The names must
// match the strings the constructor binds.
CommonTextureParams::CommonTextureParams() {
    addParamInt("compatibility_with", 0, -1,
                "This is used to differentiate between textures exported from different applications. The value "
                "means : 0 - 3ds Max (this is also the default), 1 - Maya, ...");
    addParamBool("alpha_from_intensity", false, -1,
                 "If true, the resulting alpha is the color intensity; otherwise the alpha is taken from the bitmap alpha");
    addParamBool("invert", false, -1, "If true, the resulting texture color will be inverted");
    addParamBool("invert_alpha", true, -1,
                 "If true and invert is on, the resulting texture alpha will be inverted too. If false, just the color "
                 "will be inverted");
    addParamTexture("color_mult", AColor(1.0f, 1.0f, 1.0f, 1.0f), -1, "A multiplier for the texture color");
    addParamTexture("color_offset", AColor(0.0f, 0.0f, 0.0f, 0.0f), -1, "An additional offset for the texture color");
    addParamTextureFloat("alpha_mult", 1.0f, -1, "A multiplier for the texture alpha");
    addParamTextureFloat("alpha_offset", 0.0f, -1, "An additional offset for the texture alpha");
    addParamTexture("nouvw_color", AColor(0.5f, 0.5f, 0.5f, 1.0f), -1, "The color when there are no valid uvw coordinates");
    addOutputParamTexture("color", "The resulting color");
    addOutputParamTexture("out_transparency", "The resulting transparency");
    addOutputParamTextureFloat("out_alpha", "The resulting alpha");
    addOutputParamTextureFloat("out_intensity", "The resulting intensity");
}

CommonTexture::CommonTexture(QuilPluginDesc* desc, int flags)
    : QuilTexture(desc), adjust(), noUVWColor(nullptr), flags(flags), sharedNoise(nullptr) {
    // Without a parameter list nothing is bound, and the value-initialised adjust and the null
    // noUVWColor stay as they are.
    if (QuilParameterList* params = getParameterList()) {
        params->setParamCache("compatibility_with", &adjust.compatibility);
        params->setParamCache("alpha_from_intensity", &adjust.alphaFromIntensity);
        params->setParamCache("invert", &adjust.invert);
        params->setParamCache("invert_alpha", &adjust.invertAlpha);
        params->setParamCache("color_mult", &adjust.colorMult);
        params->setParamCache("color_offset", &adjust.colorOffset);
        params->setParamCache("alpha_mult", &adjust.alphaMult);
        params->setParamCache("alpha_offset", &adjust.alphaOffset);
        params->setParamCache("nouvw_color", &noUVWColor);
        params->setOutputParamCache("color", static_cast<TextureInterface*>(this));
        params->setOutputParamCache("out_transparency", &transparencyTex);
        params->setOutputParamCache("out_alpha", &alphaTex);
        params->setOutputParamCache("out_intensity", static_cast<TextureFloatInterface*>(&intensTex));
    }
    transparencyTex.owner = this;
    alphaTex.owner = this;
    intensTex.owner = this;
}

// Supplies the colour for invalid coordinates, with the parameter's default grey when no texture
// is bound. It is returned without adjustments and is not cached. In Maya mode alpha is replaced
// by the colour's luminance.
AColor CommonTexture::noUVWResult(QuilContext& rc) {
    if (!noUVWColor) return AColor(0.5f, 0.5f, 0.5f, 1.0f);
    AColor c = noUVWColor->getTexColor(rc);
    if (adjust.compatibility == COMPATIBILITY_MAYA) c.alpha = mayaLuminance(c.color);
    return c;
}

AColor CommonTexture::getTexColor(QuilContext& rc) {
    const bool cached = cache.usableFor(rc);
    if (cached) {
        // Stored colours are already adjusted, so a hit returns at once.
        if (const AColor* hit = cache.find(rc)) return *hit;
    }

    bool valid = true;
    AColor c = getColorValid(rc, &valid);
    if (!valid) return noUVWResult(rc);

    // In 3ds Max mode a nearly transparent result becomes fully black before any offset or
    // inversion can touch it. Other modes only set alpha to 0 and go on.
    if (c.alpha < emptyResultAlpha) {
        if (adjust.compatibility == COMPATIBILITY_3DSMAX) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
        c.alpha = 0.0f;
    }
    // Raw rays skip the adjustments; inversion is a plain sign change, 0.25 to -0.25. Returning
    // before the store keeps raw values from answering a later normal query at this point.
    if (rc.rayFlags & QuilContext::RAY_RAW_COLOR) {
        if (adjust.invert) c.color = Color(0.0f - c.color.r, 0.0f - c.color.g, 0.0f - c.color.b);
        return c;
    }

    applyColorAdjustments(adjust, rc, c);

    if (cached) cache.store(rc, c);
    return c;
}

void CommonTexture::getTexColorBounds(AColor& min, AColor& max) {
    getColorBounds(min, max);
    applyRangeAdjustments(adjust, min, max);
}

Vector CommonTexture::getTexBumpVector(QuilContext& rc) {
    bool valid = true;
    Vector b = getBumpVector(rc, &valid);
    if (!valid) return noUVWColor ? noUVWColor->getTexBumpVector(rc) : Vector(0.0f, 0.0f, 0.0f);

    if (adjust.compatibility == COMPATIBILITY_MAYA) {
        if (adjust.invert) b = -b;
        if (adjust.colorMult) {
            bool rawValid = true;
            const float rawIntensity = channelMean(getColorValid(rc, &rawValid).color);
            const float multIntensity = channelMean(adjust.colorMult->getTexColor(rc).color);
            const Vector multBump = adjust.colorMult->getTexBumpVector(rc);
            // Product rule for colour times multiplier: each bump is weighted by the other's
            // intensity. With b = (1, 0, 0), multiplier intensity 0.5, its bump (0, 2, 0) and raw
            // intensity 0.25, the result is (0.5, 0.5, 0).
            b = b * multIntensity + multBump * rawIntensity;
        }
    } else if (adjust.compatibility == COMPATIBILITY_3DSMAX) {
        // Here only inversion affects the bump; the colour multiplier is left out.
        if (adjust.invert) b = -b;
    }
    return b;
}

void CommonTexture::renderBegin(QuilRenderer* renderer) {
    cache.reset(renderer);
    // Acquired only when the flag asks for it and otherwise null, which tells renderEnd() whether
    // there is anything to release.
    sharedNoise = (flags & FLAG_SHARED_NOISE) ? NoiseInterface::acquireShared(renderer) : nullptr;
}

void CommonTexture::renderEnd(QuilRenderer* renderer) {
    cache.freeMem();
    if (sharedNoise) {
        NoiseInterface::releaseShared(renderer, sharedNoise);
        // Cleared so that a second call does not release the noise twice.
        sharedNoise = nullptr;
    }
}

void CommonTexture::frameBegin(QuilRenderer* renderer) {
    // The base runs first, before the result cache is prepared for the new frame.
    QuilPluginInterface::frameBegin(renderer);
    prepareResultCache(renderer);
}
