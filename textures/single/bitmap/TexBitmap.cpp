/*
 * Answers colour lookups at UVW coordinates from a bitmap buffer plug-in. The constructor binds
 * the bitmap parameter to bitmapPlugin, and frameBegin asks that plug-in for its buffer interface,
 * which the point, filtered and range queries then share. Each of these tests the pointer, so
 * without a buffer they give transparent black.
 */
#include "textures/single/bitmap/TexBitmap.h"

#include "qutils/ProgressCallback.h"
#include "qutils/QuilRenderer.h"
#include "textures/single/common/OneTextureFlags.h"
#include "textures/single/common/OneTextureLibrary.h"

using namespace QUtils;

namespace {

class TexBitmapParams : public MappedTextureParams {
public:
    TexBitmapParams() : MappedTextureParams(OneTextureLibraries::Bitmap.registration) {
        addParamPlugin("bitmap", BitmapBufferInterface::interfaceID);
    }
};

}  // namespace

TexBitmap::TexBitmap(QuilPluginDesc* desc)
    : MappedTexture(desc, OneTextureLibraries::Bitmap.binding), bitmapPlugin(nullptr), bitmapBuffer(nullptr) {
    // The parameter list may be null, in which case bitmapPlugin keeps its null from the
    // initialiser list.
    if (QuilParameterList* params = getParameterList()) params->setParamCache("bitmap", &bitmapPlugin);
}

PluginInterface* TexBitmap::getInterface(InterfaceID id) {
    if (id == TextureInterfaceIDs::RTTex) return static_cast<RTTexInterface*>(this);
    return MappedTexture::getInterface(id);
}

void TexBitmap::frameBegin(QuilRenderer* renderer) {
    MappedTexture::frameBegin(renderer);
    bitmapBuffer = static_cast<BitmapBufferInterface*>(PluginBase::getInterface(bitmapPlugin, BitmapBufferInterface::interfaceID));
    // A missing buffer is only reported, and only where a progress callback exists; this method
    // does not stop the frame.
    if (!bitmapBuffer && renderer && renderer->getSequenceData()->progress)
        renderer->getSequenceData()->progress->error("[TexBitmap] No bitmap buffer specified.\n");
}

AColor TexBitmap::getColorAtUVW(QuilContext& rc, const Vector& uvw) {
    AColor result(0.0f, 0.0f, 0.0f, 0.0f);
    if (bitmapBuffer) bitmapBuffer->getColor(result, uvw.x, uvw.y, tile);
    return result;
}

AColor TexBitmap::getColorAtUVWFiltered(QuilContext& rc, const Vector& uvw, const Vector& duvw) {
    AColor result(0.0f, 0.0f, 0.0f, 0.0f);
    // Only x and y of uvw and duvw reach the buffer; z is dropped.
    if (bitmapBuffer) bitmapBuffer->getFilteredColor(result, uvw.x, uvw.y, duvw.x, duvw.y, tile);
    return result;
}

void TexBitmap::getColorRange(AColor& min, AColor& max) {
    // Set first, so the range without a buffer matches the colour the lookups return then.
    min = max = AColor(0.0f, 0.0f, 0.0f, 0.0f);
    if (bitmapBuffer) bitmapBuffer->getColorRange(min, max);
}

Vector TexBitmap::getBumpGradientUVW(QuilContext& rc, const Vector& uvw, const Vector& duvw) {
    return computeBumpGradient(rc, uvw, duvw);
}

namespace {
TexBitmapParams texBitmapParams;
}

QUIL_ONE_TEXTURE_LIBRARY(TexBitmap, 2004120521, "Bitmap Texture plugin for Quil", texBitmapParams,
                         {TextureInterfaceIDs::Texture})
