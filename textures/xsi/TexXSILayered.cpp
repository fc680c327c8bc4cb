// TexXSILayered: a stack of colour textures, bottom first. Every layer above the first is
// masked (by a float texture, its own alpha or intensity, or a threshold) and composited onto
// the result so far with one of fifteen blend modes and its weight; a float texture may scale
// the final result. The per-layer lists are read at frame begin into one array of layers,
// freed at frame end; a layer whose blend mode has no operation is skipped.
#include <algorithm>
#include <cmath>
#include <memory>

#include "framework/texture/CommonTexture.h"
#include "textures/single/common/FrameLists.h"
#include "textures/single/sampler/OperatorMath.h"
#include "textures/xsi/XsiDescriptors.h"

using namespace QUtils;
using samplerops::channel;

namespace {

// Blends a list of layers into one colour, bottom to top. frameBegin gathers the parameter lists
// into the layer array; getColorValid and getColorBounds read that array and find no layers before
// frameBegin or after frameEnd. For each usable layer above the first, masked() scales the layer's
// colour and composite() combines it with the running result through a function picked from a
// table by blend mode. The bounds take the same path with the ends of the input ranges in place of
// one colour.
enum MaskBits { INVERT_MASK = 1, MASK_CONNECTION = 2, INPUT_ALPHA_MASK = 4, INTENSITY_MASK = 8, THRESHOLD_MASK = 16 };

// One component of each blend: b of the result so far, l of the masked layer (both with all
// four components multiplied by their alpha), x the layer's weight; ba and la are the alphas of
// those two premultiplied colours, which Over, In and Out read whole.
using Blend = float (*)(float b, float l, float x, float ba, float la);

// Gives each formula the signature of Blend, so that all of them fit one table even where a
// formula ignores ba, la or both.
#define QUIL_BLEND(name, expr) \
    float name(float b, float l, float x, float ba, float la) { return (expr); }

// With l = 0.5, la = 0.5, x = 1 and b = 1 this gives 0.5 + 1 * (1 - 0.5) = 1: the layer hides half
// of what lies below.
QUIL_BLEND(over, l * x + b * (1.0f - la * x))
QUIL_BLEND(in, l * ba * x + b * (1.0f - x))
QUIL_BLEND(out, l * (1.0f - ba) * x + b * (1.0f - x))
QUIL_BLEND(plus, l * x + b)
QUIL_BLEND(boundedPlus, std::min(1.0f, l * x + b))
QUIL_BLEND(multiply, l * x * b + b * (1.0f - x))
QUIL_BLEND(multiplyBounded, std::min(1.0f, l * x * b + b * (1.0f - x)))
QUIL_BLEND(difference, std::fabs(l * x - b))
QUIL_BLEND(darken, std::min(b, l) * x + b * (1.0f - x))
QUIL_BLEND(lighten, std::max(b, l) * x + b * (1.0f - x))
QUIL_BLEND(hardLight, (l < 0.5f ? 2.0f * l * b : 1.0f - 2.0f * (1.0f - l) * (1.0f - b)) * x + b * (1.0f - x))
QUIL_BLEND(softLight, (l < 0.5f ? 2.0f * l * (b / 2.0f + 0.25f) : 1.0f - 2.0f * (1.0f - l) * (0.75f - b / 2.0f)) * x +
                          b * (1.0f - x))
QUIL_BLEND(screen, l * x + b - b * l * x)
QUIL_BLEND(overlay, (b < 0.5f ? 2.0f * b * (l * x) : 1.0f - 2.0f * (1.0f - b) * (1.0f - l * x)) + b * (1.0f - x))
QUIL_BLEND(blend, l * x + b * (1.0f - l * x))
#undef QUIL_BLEND

const Blend blends[] = {over,    in,        out,       plus,   boundedPlus, multiply, multiplyBounded, difference,
                        darken,  lighten,   hardLight, softLight, screen,   overlay,  blend};
// Taken from the table itself, so a blend appended there widens the accepted range too. The
// position in the table is the number users give in "blend_modes", so existing entries must keep
// their order.
const int blendCount = int(sizeof(blends) / sizeof(blends[0]));

AColor premultiplied(const AColor& k) { return k * k.alpha; }

// The blend of mode `mode` (one of the table) of B and L with weight x.
AColor composite(int mode, const AColor& B, const AColor& L, float x) {
    const AColor b = premultiplied(B), l = premultiplied(L);
    AColor r;
    // The mode indexes the table unchecked; both callers first drop layers for which
    // Layer::blends() is false.
    for (int i = 0; i < 4; ++i) channel(r, i) = blends[mode](channel(b, i), channel(l, i), x, b.alpha, l.alpha);
    return r;
}

float intensity(const AColor& c) { return (c.color.r + c.color.g + c.color.b) / 3.0f; }

// The layer colour c under mask mode m with mask value v.
AColor masked(const AColor& c, int m, float v) {
    // Mode 0 leaves the colour alone. Otherwise one source supplies the factor even if several
    // bits are set: input alpha comes before intensity, then threshold, then the connected mask.
    if (m == 0) return c;
    float g;
    if (m & INPUT_ALPHA_MASK)
        g = c.alpha;
    else if (m & INTENSITY_MASK)
        g = intensity(c) * c.alpha;
    else if (m & THRESHOLD_MASK)
        g = intensity(c) * c.alpha >= v ? 1.0f : 0.0f;
    else
        g = (m & MASK_CONNECTION) ? v : 0.0f;
    // Inversion comes last and works on whichever factor was chosen. Mode 3 with v = 0.25 scales
    // by 0.75; mode 1 alone has factor 0, which becomes 1 and keeps the colour.
    if (m & INVERT_MASK) g = 1.0f - g;
    return c * g;
}

void widen(AColor& lo, AColor& hi, const AColor& c) {
    for (int i = 0; i < 4; ++i) {
        channel(lo, i) = std::min(channel(lo, i), channel(c, i));
        channel(hi, i) = std::max(channel(hi, i), channel(c, i));
    }
}

}  // namespace

class TexXSILayered : public CommonTexture {
public:
    explicit TexXSILayered(QuilPluginDesc* desc) : CommonTexture(desc, 0) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("textures", &textures);
        params->setParamCache("mask_textures", &maskTextures);
        params->setParamCache("alpha", &alpha);
    }

    void frameBegin(QuilRenderer* renderer) override {
        CommonTexture::frameBegin(renderer);
        // Drops the layers of an earlier frame first, so an empty texture list leaves no old
        // interface pointers in use.
        releaseLayers();
        const int n = textures.getCount();
        if (n <= 0) return;
        layers.reset(new Layer[n]);
        const double time = frameTimeOf(renderer);
        QuilPluginParameter* blendModes = findListParam(*this, "blend_modes");
        QuilPluginParameter* maskModes = findListParam(*this, "mask_modes");
        QuilPluginParameter* weights = findListParam(*this, "weights");
        QuilPluginParameter* thresholds = findListParam(*this, "maskthresholds");
        const int blendN = listCount(blendModes, time), maskN = listCount(maskModes, time);
        const int weightN = listCount(weights, time), thresholdN = listCount(thresholds, time);
        for (int j = 0; j < n; ++j) {
            Layer& layer = layers[j];
            layer.texture = colorTextureOf(textures[j]);
            // A mask list shorter than the texture list leaves the remaining masks null, which
            // readsMask() checks.
            if (j < maskTextures.getCount())
                layer.mask = static_cast<TextureFloatInterface*>(
                    PluginBase::getInterface(maskTextures[j], TextureInterfaceIDs::TextureFloat));
            // The number of textures decides the number of layers. Where another list is shorter,
            // the layer gets Over, no mask, weight 1 and threshold 0; surplus entries are ignored.
            layer.blendMode = j < blendN ? blendModes->getInt(j, time) : 0;
            layer.maskMode = j < maskN ? maskModes->getInt(j, time) : 0;
            layer.weight = j < weightN ? weights->getFloat(j, time) : 1.0f;
            layer.threshold = j < thresholdN ? thresholds->getFloat(j, time) : 0.0f;
        }
        layerCount = n;
    }

    void frameEnd(QuilRenderer* renderer) override {
        releaseLayers();
        CommonTexture::frameEnd(renderer);
    }

    AColor getColorValid(QuilContext& rc, bool*) override {
        AColor r(0.0f, 0.0f, 0.0f, 1.0f);
        if (layerCount > 0 && layers[0].texture) r = layers[0].texture->getTexColor(rc);
        // Layer 0 is the base and is taken as it is: its blend mode, mask and weight have no
        // effect. Without its texture the stack starts from opaque black.
        for (int i = 1; i < layerCount; ++i) {
            const Layer& layer = layers[i];
            if (!layer.texture || !layer.blends()) continue;
            const AColor c = layer.texture->getTexColor(rc);
            // One value serves two uses. With the connection bit and a mask present it is the
            // mask's value, which under mode 18 (2 + 16) acts as a threshold that varies over the
            // surface; otherwise it is the layer's constant threshold, even in mode 2 with no mask
            // connected.
            const float v = layer.readsMask() ? layer.mask->getTexFloat(rc) : layer.threshold;
            r = composite(layer.blendMode, r, masked(c, layer.maskMode, v), layer.weight);
        }
        if (alpha) {
            const float h = alpha->getTexFloat(rc);
            // The alpha term reduces to r.alpha * h: with h = 0.5 and alpha 0.8 it is 0.5 - 0.2 *
            // 0.5 = 0.4.
            r = AColor(r.color * h, h - (1.0f - r.alpha) * h);
        }
        return r;
    }

    void getColorBounds(AColor& min, AColor& max) override {
        min = max = AColor(0.0f, 0.0f, 0.0f, 0.0f);
        if (layerCount == 0) return;
        if (layers[0].texture) layers[0].texture->getTexColorBounds(min, max);
        for (int i = 1; i < layerCount; ++i) {
            const Layer& layer = layers[i];
            if (!layer.texture || !layer.blends()) continue;
            AColor lo, hi;
            layer.texture->getTexColorBounds(lo, hi);
            float maskLo = layer.threshold, maskHi = layer.threshold;
            if (layer.readsMask()) layer.mask->getTexFloatBounds(maskLo, maskHi);
            // Starts inverted, so the first colour passed to widen() sets both ends. Separate
            // variables are needed because every pair must still read the bounds from below this
            // layer.
            AColor newMin(1e18f, 1e18f, 1e18f, 1e18f), newMax(-1e18f, -1e18f, -1e18f, -1e18f);
            widenByPairs(layer, min, max, lo, hi, maskLo, newMin, newMax);
            // A mask texture has a range of its own, so its upper bound needs a second pass; a
            // constant threshold is covered by the first.
            if (layer.readsMask()) widenByPairs(layer, min, max, lo, hi, maskHi, newMin, newMax);
            min = newMin;
            max = newMax;
        }
    }

    Vector getBumpVector(QuilContext&, bool*) override { return Vector(0.0f, 0.0f, 0.0f); }

private:
    struct Layer {
        TextureInterface* texture = nullptr;
        TextureFloatInterface* mask = nullptr;
        int blendMode = 0;
        int maskMode = 0;
        float weight = 1.0f;
        float threshold = 0.0f;

        // Keeps the table index in composite() within range; a layer that fails is skipped in both
        // the colour and the bounds.
        bool blends() const { return blendMode >= 0 && blendMode < blendCount; }
        bool readsMask() const { return mask && (maskMode & MASK_CONNECTION); }
    };

    // The four pairs of old bounds and masked layer bounds (mask value v) widen [min, max].
    static void widenByPairs(const Layer& layer, const AColor& oldMin, const AColor& oldMax, const AColor& lo,
                             const AColor& hi, float v, AColor& min, AColor& max) {
        const AColor mlo = masked(lo, layer.maskMode, v), mhi = masked(hi, layer.maskMode, v);
        widen(min, max, composite(layer.blendMode, oldMin, mlo, layer.weight));
        widen(min, max, composite(layer.blendMode, oldMax, mhi, layer.weight));
        widen(min, max, composite(layer.blendMode, oldMin, mhi, layer.weight));
        widen(min, max, composite(layer.blendMode, oldMax, mlo, layer.weight));
    }

    // Array and count are cleared together, since the loops test only layerCount before they index
    // the array.
    void releaseLayers() {
        layers.reset();
        layerCount = 0;
    }

    QuilPluginList textures, maskTextures;
    TextureFloatInterface* alpha = nullptr;
    std::unique_ptr<Layer[]> layers;
    int layerCount = 0;
};

TexXSILayeredDesc::TexXSILayeredDesc() : XsiPluginDesc(2008040248, "TexXSILayered", TextureInterfaceIDs::Texture) {
    params.addParamPlugin("textures", TextureInterfaceIDs::Texture, 0);
    params.addParamPlugin("mask_textures", TextureInterfaceIDs::TextureFloat, 0);
    // The numbers are bits and add up: 9 means the inverted intensity mask.
    params.addParamInt("mask_modes", 1, 0,
                       "Combination of following 0:NoMask, 1:InvertMask, 2:MaskConnectionPoint,"
                       "\t\t\t\t\t\t\t\t\t\t  4:InputAlphaMask, 8:IntensityMask, 16:ThresholdMask");
    params.addParamInt("blend_modes", 1, 0,
                       "0:Over, 1:In, 2:Out, 3:Plus, 4:BoundedPlus, 5:Hide-Reveal(Multiply),"
                       "\t\t\t\t\t\t\t\t\t\t  6:Hide-Reveal Bonded, 7:Difference, 8:Darken, 9:Lighten, 10:Hard Light,"
                       "\t\t\t\t\t\t\t\t\t\t  11:Soft Light, 12:Screen, 13:Overlay, 14:Blend");
    params.addParamTextureFloat("alpha");
    params.addParamFloat("weights", 1.0f, 0, "Weight list");
    params.addParamFloat("maskthresholds", 1.0f, 0, "Layer threshold list");
    publish(params);
}

Plugin* TexXSILayeredDesc::newPlugin(PluginBase*) { return new TexXSILayered(this); }
