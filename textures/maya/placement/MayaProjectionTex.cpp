/*
 * Answers colour and range queries by forwarding them to another texture at the same context. Both
 * choose in the same order: baseTexture, then the texture from noUVWColorTexture(), then midGrey.
 * The constructor ties baseTexture to its parameter, and each frame begin checks it.
 */
#include "textures/maya/placement/MayaProjectionTex.h"

#include "qutils/ProgressCallback.h"
#include "qutils/QuilRenderer.h"
#include "textures/maya/nodes/MayaNodeSupport.h"

namespace QUtils {

using mayanodes::midGrey;

MayaProjectionTexParams::MayaProjectionTexParams() : MappedTextureParams(MappedTexture::FLAG_WRAP) {
    addParamTexture("base_texture");
}

MayaProjectionTex::MayaProjectionTex(QuilPluginDesc* desc) : MappedTexture(desc, FLAG_WRAP) {
    getParameterList()->setParamCache("base_texture", &baseTexture);
}

AColor MayaProjectionTex::getColorAtUVW(QuilContext& rc, const Vector&) {
    if (baseTexture) return baseTexture->getTexColor(rc);
    if (TextureInterface* fallback = noUVWColorTexture()) return fallback->getTexColor(rc);
    return midGrey;
}

// Filtering is left to the texture that is asked, so the width is ignored.
AColor MayaProjectionTex::getColorAtUVWFiltered(QuilContext& rc, const Vector& uvw, const Vector&) {
    return getColorAtUVW(rc, uvw);
}

// Must choose in the same order as getColorAtUVW, or the range would describe another texture.
void MayaProjectionTex::getColorRange(AColor& min, AColor& max) {
    if (baseTexture) baseTexture->getTexColorBounds(min, max);
    else if (TextureInterface* fallback = noUVWColorTexture()) fallback->getTexColorBounds(min, max);
    else min = max = midGrey;
}

// Zero gradient: no bump comes from here.
Vector MayaProjectionTex::getBumpGradientUVW(QuilContext&, const Vector&, const Vector&) {
    return Vector(0.0f, 0.0f, 0.0f);
}

void MayaProjectionTex::frameBegin(QuilRenderer* renderer) {
    MappedTexture::frameBegin(renderer);
    if (baseTexture || !renderer) return;
    // Without a progress callback nothing is logged.
    if (ProgressCallback* log = renderer->getSequenceData()->progress) {
        const char* name = getPluginName();
        log->error("MayaProjectionTex %s is missing its base texture parameter !", name ? name : "");
    }
}

}  // namespace QUtils
