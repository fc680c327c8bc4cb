/*
 * Composites the listed textures in list order, using arrays that live for one frame. frameBegin
 * resolves each list entry to a colour interface and pairs it with a blend mode; getColorValid and
 * getColorBounds then walk both arrays by the same index, handing each step to blendLayer or
 * blendLayerRange. frameEnd, the next frameBegin and the destructor release the arrays through one
 * shared helper, so lookups belong between frame begin and frame end.
 */
#include "textures/single/layered/TexLayered.h"

#include <algorithm>

#include "qutils/QuilRenderer.h"
#include "qutils/TextureInterfaces.h"
#include "textures/single/common/FrameLists.h"
#include "textures/single/common/OneTextureFlags.h"
#include "textures/single/common/OneTextureLibrary.h"
#include "textures/single/layered/LayerBlend.h"

using namespace QUtils;

namespace {

class TexLayeredParams : public CommonTextureParams {
public:
    TexLayeredParams() {
        addParamPlugin("textures", TextureInterfaceIDs::Texture, PARAM_LIST);
        addParamInt("blend_modes", BLEND_OVER, PARAM_LIST,
                    "0:None, 1:Over, 2:In, 3:Out, 4:Add, 5:Subtract, 6:Multiply, 7:Difference, 8:Lighten, 9:Darken, "
                    "10:Saturate, 11:Desaturate, 12:Illuminate");
        addParamTextureFloat("alpha");
    }
};

}  // namespace

TexLayered::TexLayered(QuilPluginDesc* desc)
    : CommonTexture(desc, OneTextureLibraries::Layered.binding),
      layers(nullptr), numLayers(0), alpha(nullptr), blendModes(nullptr) {
    // blend_modes is not bound here: frameBegin looks it up by name and reads it at the frame
    // time.
    if (QuilParameterList* params = getParameterList()) {
        params->setParamCache("textures", &textures);
        params->setParamCache("alpha", &alpha);
    }
}

TexLayered::~TexLayered() { freeFrameArrays(); }

// Can be called repeatedly: the pointers are reset to null, which delete[] accepts, and a count of
// 0 keeps the loops off the freed arrays.
void TexLayered::freeFrameArrays() {
    delete[] layers;
    delete[] blendModes;
    layers = nullptr;
    blendModes = nullptr;
    numLayers = 0;
}

void TexLayered::frameBegin(QuilRenderer* renderer) {
    CommonTexture::frameBegin(renderer);
    // A frame begin without the previous frame's end must not leak that frame's arrays.
    freeFrameArrays();
    const double t = frameTimeOf(renderer);

    const int n = textures.getCount();
    layers = new TextureInterface*[std::max(n, 1)];
    for (int i = 0; i < n; ++i)
        layers[i] = colorTextureOf(textures[i]);

    QuilPluginParameter* modes = findListParam(*this, "blend_modes");
    // A missing parameter or a negative count means that no modes are given.
    const int m = modes ? std::max(modes->getCount(t), 0) : 0;
    // Sized for the longer list because every given mode is read, even those beyond the last
    // layer. With 2 layers and 4 modes it holds 4 entries.
    blendModes = new int[std::max(std::max(n, m), 1)];
    for (int i = 0; i < m; ++i) blendModes[i] = modes->getInt(i, t);
    // Layers without a mode of their own are laid Over.
    for (int i = m; i < n; ++i) blendModes[i] = BLEND_OVER;
    numLayers = n;
}

void TexLayered::frameEnd(QuilRenderer* renderer) {
    CommonTexture::frameEnd(renderer);
    freeFrameArrays();
}

AColor TexLayered::getColorValid(QuilContext& rc, bool* valid) {
    AColor accum(0.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < numLayers; ++i) {
        // Skipping by index keeps the later layers paired with their own modes.
        if (!layers[i]) continue;
        blendLayer(blendModes[i], layers[i]->getTexColor(rc), accum);
    }
    // Negative colour is cut off only after the last layer, so a later Add still starts from the
    // true value: 0.2 - 0.5 + 0.4 gives 0.1, not 0.4.
    AColor result(std::max(0.0f, accum.color.r), std::max(0.0f, accum.color.g), std::max(0.0f, accum.color.b),
                  accum.alpha);
    if (alpha) {
        const float g = alpha->getTexFloat(rc);
        result.color *= g;
        // Works out as alpha * g: 0.9 with g = 0.5 gives 0.5 - 0.1 * 0.5 = 0.45.
        result.alpha = g - (1.0f - result.alpha) * g;
    }
    return result;
}

void TexLayered::getColorBounds(AColor& min, AColor& max) {
    if (numLayers == 0) {
        min = max = AColor(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    // Starts as an empty range, with min above max, so the first layer is not held to any earlier
    // bounds.
    min = AColor(1e18f, 1e18f, 1e18f, 1e18f);
    max = AColor(-1e18f, -1e18f, -1e18f, -1e18f);
    for (int i = 0; i < numLayers; ++i) {
        if (!layers[i]) continue;
        AColor layerMin, layerMax;
        layers[i]->getTexColorBounds(layerMin, layerMax);
        blendLayerRange(blendModes[i], layerMin, layerMax, min, max);
    }
}

Vector TexLayered::getBumpVector(QuilContext& rc, bool* valid) { return Vector(0.0f, 0.0f, 0.0f); }

namespace {
TexLayeredParams texLayeredParams;
}

QUIL_ONE_TEXTURE_LIBRARY(TexLayered, 2006080801, "Layered texture plugin for Quil", texLayeredParams,
                         {TextureInterfaceIDs::Texture})
