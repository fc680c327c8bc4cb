/*
 * Shows the coordinates of a UVW generator as a colour. frameBegin resolves the plugin to its
 * generator interface and getTexColor uses that cached pointer, so until the first frameBegin the
 * result is opaque black.
 */
#include "textures/maya/nodes/TexUVWGenToTexture.h"

#include "textures/maya/nodes/MayaNodeSupport.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

TexUVWGenToTextureParams::TexUVWGenToTextureParams() { addParamPlugin("input", TextureInterfaceIDs::UVWGen); }

TexUVWGenToTexture::TexUVWGenToTexture(QuilPluginDesc* desc) : QuilTexture(desc) {
    getParameterList()->setParamCache("input", &input);
}

void TexUVWGenToTexture::frameBegin(QuilRenderer* renderer) {
    QuilTexture::frameBegin(renderer);
    uvwGen = uvwGenOf(input);
}

AColor TexUVWGenToTexture::getTexColor(QuilContext& rc) {
    // Starts false, so the coordinates count only if the generator sets the flag.
    bool valid = false;
    if (uvwGen) {
        const Vector uvw = uvwGen->getUVW(rc, &valid);
        if (valid) return mayanodes::opaqueColor(uvw);
    }
    return AColor(0.0f, 0.0f, 0.0f, 1.0f);
}

void TexUVWGenToTexture::getTexColorBounds(AColor& min, AColor& max) { mayanodes::unboundedColor(min, max); }

}  // namespace QUtils
