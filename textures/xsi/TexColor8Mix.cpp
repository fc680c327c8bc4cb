// TexColor8Mix: a base colour with up to seven colour layers on top, each mixed in by its own
// mode and weight texture. Frame begin gathers the layers in use, in the order of their
// numbers, each with the operation of its mode; a layer whose mode has no operation is left
// out. A layer without a weight texture mixes with the weight of the layer before it.
#include <algorithm>
#include <cmath>

#include "textures/single/common/ColorInputs.h"
#include "textures/single/sampler/OperatorMath.h"
#include "textures/xsi/XsiDescriptors.h"
#include "textures/xsi/XsiPatternTexture.h"

using namespace QUtils;
using samplerops::channel;

namespace {

// Composites colour layers over a base by running a chain of functions chosen by number. The
// constructor binds the parameters to one array, frameBegin copies the usable layers into a
// second, packed array, and getColorAtUVW walks that copy, feeding each result into the next
// operation. Both the colour and its range depend on the packed array, so frameBegin has to run
// before either sees a layer or a changed setting.
const int maxLayers = 7;

float lum(const AColor& c) { return 0.299f * c.color.r + 0.587f * c.color.g + 0.114f * c.color.b; }
// Either test is enough, so opaque black counts as content; only a colour that is both nearly
// black and nearly transparent does not.
bool hasContent(const AColor& c) { return c.alpha >= 1e-4f || lum(c) >= 1e-4f; }
float clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

AColor product(const AColor& a, const AColor& b) {
    return AColor(a.color * b.color, a.alpha * b.alpha);
}

// Applies f(a, c, w, x) to each of the four components, x = c * w.
template <class F>
AColor eachComponent(const AColor& A, const AColor& C, const AColor& W, F f) {
    AColor r;
    for (int i = 0; i < 4; ++i) {
        const float a = channel(A, i), c = channel(C, i), w = channel(W, i);
        channel(r, i) = f(a, c, w, c * w);
    }
    return r;
}

// Each use defines a function with the signature that the operation table expects. A comma in expr
// must sit inside parentheses, as in std::min(a, x), or the preprocessor takes it for a further
// macro argument.
#define QUIL_MIX_OP(name, expr)                                                                  \
    AColor name(const AColor& A, const AColor& C, const AColor& W) {                             \
        return eachComponent(A, C, W, [](float a, float c, float w, float x) { return (expr); }); \
    }

// mixOp and rgbIntensity differ in what they blend towards: with a = 0.5, c = 0.5 and w = 1, the
// first moves towards 1 and gives 0.75, the second moves towards c and gives 0.5. Read the
// formulas below rather than the names: softLight keeps the larger of a and x, hardLight their
// distance.
QUIL_MIX_OP(mixOp, (1.0f - x) * a + x)
QUIL_MIX_OP(rgbIntensity, (1.0f - w) * a + c * w)
QUIL_MIX_OP(hideReveal, a + x)
QUIL_MIX_OP(add, clamp01(a + x))
QUIL_MIX_OP(addCompensate, a * x)
QUIL_MIX_OP(addBound, clamp01(a * x))
QUIL_MIX_OP(darker, std::min(a, x))
QUIL_MIX_OP(softLight, std::max(a, x))
QUIL_MIX_OP(hardLight, std::fabs(x - a))
QUIL_MIX_OP(difference, x < 0.5f ? 2.0f * x * a : 1.0f - 2.0f * (1.0f - x) * (1.0f - a))
QUIL_MIX_OP(hueOffset, a < 0.5f ? 2.0f * a * x : 1.0f - 2.0f * (1.0f - a) * (1.0f - x))
QUIL_MIX_OP(screen, a + x - x * a)
QUIL_MIX_OP(mode13, x < 0.5f ? (a + 0.5f) * x : (a - 0.5f) - (a + 0.5f) * x)
#undef QUIL_MIX_OP

AColor lighter(const AColor& A, const AColor& C, const AColor& W) {
    // The layer's own brightness scales its weight, so dark layers barely show. A grey C of 0.5 at
    // weight 1 has k = 0.5, and over a = 0.1 gives 0.25 + 0.05 = 0.3.
    const float l = lum(C);
    return eachComponent(A, C, W, [l](float a, float c, float w, float) {
        const float k = w * l;
        return c * k + (1.0f - k) * a;
    });
}
AColor rgbIntensityIfContent(const AColor& A, const AColor& C, const AColor& W) {
    return hasContent(C) ? rgbIntensity(A, C, W) : A;
}
AColor alphaWeighted(const AColor& A, const AColor& C, const AColor& W) {
    AColor r;
    for (int i = 0; i < 3; ++i) {
        // Colour is weighted by the layer's alpha as well, while the alpha component below uses
        // W.alpha alone. If the layer's alpha option is on, W already contains C.alpha, which then
        // counts twice here.
        const float k = W.color[i] * C.alpha;
        r.color[i] = (1.0f - k) * A.color[i] + C.color[i] * k;
    }
    r.alpha = (1.0f - W.alpha) * A.alpha + C.alpha * W.alpha;
    return r;
}
AColor multiplyIfContent(const AColor& A, const AColor& C, const AColor& W) {
    // A layer without content leaves A untouched, where the plain product would turn it almost
    // black.
    return hasContent(C) ? product(product(A, C), W) : A;
}

using MixOperation = AColor (*)(const AColor& A, const AColor& C, const AColor& W);
// The index is the value of the mode parameter, so reordering entries changes what existing
// settings mean; new operations belong at the end. Modes 13 to 16 are accepted although the help
// text of "mode1" stops at 12.
const MixOperation operations[] = {mixOp,   rgbIntensity, hideReveal, add,       addCompensate, addBound,
                                   lighter, darker,       softLight,  hardLight, difference,    hueOffset,
                                   screen,  mode13,       rgbIntensityIfContent, alphaWeighted, multiplyIfContent};
// Taken from the table, so the range check in frameBegin follows when an operation is added.
const int operationCount = int(sizeof(operations) / sizeof(operations[0]));

const char* const colorNames[maxLayers] = {"color1", "color2", "color3", "color4", "color5", "color6", "color7"};
const char* const modeNames[maxLayers] = {"mode1", "mode2", "mode3", "mode4", "mode5", "mode6", "mode7"};
const char* const weightNames[maxLayers] = {"weight1", "weight2", "weight3", "weight4",
                                            "weight5", "weight6", "weight7"};
const char* const alphaNames[maxLayers] = {"alpha1", "alpha2", "alpha3", "alpha4", "alpha5", "alpha6", "alpha7"};
const char* const inUseNames[maxLayers] = {"inuse1", "inuse2", "inuse3", "inuse4", "inuse5", "inuse6", "inuse7"};

}  // namespace

class TexColor8Mix : public XsiPatternTexture {
public:
    explicit TexColor8Mix(QuilPluginDesc* desc) : XsiPatternTexture(desc, 0) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("base_color", &baseColor);
        for (int i = 0; i < maxLayers; ++i) {
            params->setParamCache(colorNames[i], &given[i].color);
            params->setParamCache(modeNames[i], &given[i].mode);
            params->setParamCache(weightNames[i], &given[i].weight);
            params->setParamCache(alphaNames[i], &given[i].alpha);
            params->setParamCache(inUseNames[i], &given[i].inUse);
        }
    }

    void frameBegin(QuilRenderer* renderer) override {
        MappedTexture::frameBegin(renderer);
        layerCount = 0;
        for (const Layer& layer : given) {
            // The mode is checked before it indexes the table; a negative or too large value drops
            // the layer instead of reading outside it.
            if (!layer.inUse || layer.mode < 0 || layer.mode >= operationCount) continue;
            // Packing keeps the order: with only layers 2 and 5 in use, they become entries 0 and
            // 1.
            layers[layerCount] = layer;
            layers[layerCount].operation = operations[layer.mode];
            ++layerCount;
        }
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector&) override {
        // Without a base the result is transparent black and no layer is evaluated, even one in
        // use.
        if (!baseColor) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
        AColor A = baseColor->getTexColor(rc);
        // The starting weight is full for colour and 0 for alpha. With no weight texture, mode 0
        // therefore keeps the base alpha, (1 - 0) * a + 0, while mode 4 multiplies it to 0.
        AColor W(1.0f, 1.0f, 1.0f, 0.0f);
        for (int i = 0; i < layerCount; ++i) {
            const Layer& layer = layers[i];
            // Skipping here also passes over the layer's weight texture, so W stays as the
            // previous layer left it.
            if (!layer.color) continue;
            const AColor C = layer.color->getTexColor(rc);
            if (layer.weight) W = layer.weight->getTexColor(rc);
            // W itself is changed, so the reduction carries over: a colour weight of 0.5 with
            // C.alpha 0.5 becomes 0.25, and a following layer without a weight texture starts from
            // 0.25.
            if (layer.alpha) W = W * C.alpha;
            A = layer.operation(A, C, W);
        }
        return A;
    }

    void getColorRange(AColor& min, AColor& max) override {
        ColorRange range;
        range.include(AColor(0.0f, 0.0f, 0.0f, 1.0f), AColor(1.0f, 1.0f, 1.0f, 1.0f));
        for (int i = 0; i < layerCount; ++i)
            if (layers[i].color) range.includeInput(layers[i].color, AColor());
        range.get(min, max);
    }

private:
    struct Layer {
        TextureInterface* color = nullptr;
        int mode = 0;
        TextureInterface* weight = nullptr;
        int alpha = 0;
        int inUse = 0;
        // Set only in the packed copies; the entries bound to parameters keep null.
        MixOperation operation = nullptr;
    };

    TextureInterface* baseColor = nullptr;
    Layer given[maxLayers];   // the parameter caches, layer 1 first
    Layer layers[maxLayers];  // the frame's layers in use
    int layerCount = 0;
};

TexColor8MixDesc::TexColor8MixDesc() : XsiPluginDesc(2007112600, "TexColor8Mix", 0), params(0) {
    params.addParamTexture("base_color", -1, "Defines the base (ambient) color to use while mixing");
    params.addParamTexture("color1", -1,
                           "Defines the compositing color. When using a texture, this parameter is used to define "
                           "the image.");
    params.addParamInt("mode1", 0, -1,
                       "Mix type: 0 (Mix), 1(RGB Intensity), 2(Hide/Reveal), 3(Add), 4(Add Compensate (Blend)), "
                       "5(Add Bound), 6(Lighter), 7(Darker), 8(Soft Light), 9(Hard Light), 10(Difference), "
                       "11(Hue Offset), 12(Screen)");
    // The apostrophe is the typographic one of the single-byte code page (0x92).
    params.addParamTexture("weight1", -1, "Defines the mix layer\x92s intensity in relation to the base color.");
    params.addParamBool("alpha1", false, -1, "Multiply weight by Alpha");
    params.addParamBool("inuse1", false, -1, "Computes this color, weight, and mixing mode.");
    // Starts at 1 because layer 1 is declared above with its help texts; index 1 is "color2".
    for (int i = 1; i < maxLayers; ++i) {
        params.addParamTexture(colorNames[i]);
        params.addParamInt(modeNames[i], 0);
        params.addParamTexture(weightNames[i]);
        params.addParamBool(alphaNames[i], false);
        params.addParamBool(inUseNames[i], false);
    }
    publish(params);
}

Plugin* TexColor8MixDesc::newPlugin(PluginBase*) { return new TexColor8Mix(this); }
