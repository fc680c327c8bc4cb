// "TexLayeredMax": colour textures stacked from the first of the list (bottom) to the last (top),
// each weighted by its mask's intensity and its opacity and composed by its blend code. The bump
// vectors are composed with the derivative of each blend formula; the range is estimated from the
// layers' ranges.
#include "maxcompat/textures/TexLayeredMax.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "framework/texture/FiniteColorMath.h"
#include "maxcompat/textures/TextureInputs.h"
#include "qutils/QuilRenderer.h"
#include "qutils/TextureInterfaces.h"

using namespace QUtils;
using namespace maxtex;

namespace {

constexpr float emptyLow = 1e18f;

// The colour-texture interface of each entry of a plug-in list (null where there is none; a UVW
// generator answers the same ID but is no colour texture).
void textureTable(const QuilPluginList& list, std::vector<TextureInterface*>& table) {
    table.assign(size_t(list.getCount()), nullptr);
    for (int i = 0; i < list.getCount(); ++i) table[size_t(i)] = colorTextureOf(list[i]);
}

// One value per layer: the list's elements, then fill for the layers past its end.
template <class T, class Read>
void layerTable(QuilPluginParameter* param, double time, int layers, T fill, Read read, std::vector<T>& table) {
    const int count = param ? param->getCount(time) : 0;
    const int listed = count > 0 ? count : 0;
    table.assign(size_t(layers > listed ? layers : listed), fill);
    for (int j = 0; j < listed; ++j) table[size_t(j)] = read(param, j, time);
}

// The blend formulas in single precision, as the stack is composed, or in double, where single
// precision overflows: every formula of finite float values is finite in double. The
// thresholds are the single-precision constants in both.

// Per channel B, and A with a in place of C, for the codes that divide by the backdrop.
template <class Real>
Real divideByBackdrop(Real b, Real c) {
    return std::fabs(b) > Real(1e-6f) ? Real(1) - (Real(1) - c) / b : Real(0);
}

template <class Real>
Real softLight(Real b, Real c) {
    if (c <= Real(0.5f)) return b - (Real(1) - Real(2) * c) * b * (Real(1) - b);
    const Real d = b <= Real(0.25f) ? ((Real(16) * b - Real(12)) * b + Real(4)) * b : std::sqrt(b);
    return b + (Real(2) * c - Real(1)) * (d - b);
}

// The new backdrop channel for codes that work channel by channel; false for codes that do not.
template <class Real>
bool blendChannel(int code, Real b, Real c, Real w, Real& out) {
    const Real one(1), two(2);
    switch (code) {
        case 4: out = b * (one - w) + min2(c * w, b) * w; return true;
        case 5: out = b * (one - w) + c * b * w; return true;
        case 6: out = divideByBackdrop(b, c); return true;
        case 8: out = b * (one - w) + max2(c * w, b) * w; return true;
        case 9: out = one - (one - c) * (one - b); return true;
        case 10: out = c > Real(0.999999f) ? one : min2(one, b / (one - c)); return true;
        case 14: out = b <= Real(0.5f) ? two * b * c : c + (two * b - one) - (two * b - one) * c; return true;
        case 15: out = softLight(b, c); return true;
        case 16: out = c <= Real(0.5f) ? two * c * b : b + (two * c - one) - (two * c - one) * b; return true;
        case 19: out = std::fabs(c - b); return true;
        case 20: out = c + b - two * b * c; return true;
        default: return false;
    }
}

// The backdrop's colour channels and alpha.
template <class Real>
struct Backdrop {
    Real rgb[3];
    Real alpha;
};

// Applies one layer (colour c, alpha a, weight w) to the backdrop.
template <class Real>
void blendLayer(int code, Backdrop<Real>& b, const Real (&c)[3], Real a, Real w) {
    const Real one(1), two(2);
    switch (code) {
        case 0:
            for (int i = 0; i < 3; ++i) b.rgb[i] = c[i] * w + b.rgb[i] * (one - a * w);
            b.alpha = one - (one - b.alpha) * (one - a * w);
            return;
        case 1:
            for (int i = 0; i < 3; ++i) b.rgb[i] = (c[i] * w + b.rgb[i] * (two - a * w)) * Real(0.5f);
            return;
        case 2:
            for (int i = 0; i < 3; ++i) b.rgb[i] = b.rgb[i] + c[i] * w;
            return;
        case 3:
            for (int i = 0; i < 3; ++i) b.rgb[i] = b.rgb[i] - c[i] * w;
            return;
        case 22:
            for (int i = 0; i < 3; ++i) b.rgb[i] = b.rgb[i] + b.rgb[i] * c[i] * w;
            return;
        default:
            for (int i = 0; i < 3; ++i) {
                Real out;
                if (!blendChannel(code, b.rgb[i], c[i], w, out)) return;
                b.rgb[i] = out;
            }
            if (code == 6) b.alpha = divideByBackdrop(b.alpha, a);
            return;
    }
}

// Applies one layer to the backdrop (b, alpha). A layer that takes the backdrop past the float
// range saturates it at the largest float, as the range does: its formula is taken again in
// double (where it cannot overflow nor meet inf - inf or inf x 0) and the result held within
// the float range. Every backdrop that stays finite is the single-precision one, bit for bit.
void blendColor(int code, Color& b, float& alpha, const Color& c, float a, float w) {
    Backdrop<float> single{{b.r, b.g, b.b}, alpha};
    const float cs[3] = {c.r, c.g, c.b};
    blendLayer(code, single, cs, a, w);
    if (std::isfinite(single.rgb[0]) && std::isfinite(single.rgb[1]) && std::isfinite(single.rgb[2]) &&
        std::isfinite(single.alpha)) {
        b = Color(single.rgb[0], single.rgb[1], single.rgb[2]);
        alpha = single.alpha;
        return;
    }
    Backdrop<double> wide{{b.r, b.g, b.b}, alpha};
    const double cd[3] = {c.r, c.g, c.b};
    blendLayer(code, wide, cd, double(a), double(w));
    for (int i = 0; i < 3; ++i) b[i] = saturatedFloat(wide.rgb[i]);
    alpha = saturatedFloat(wide.alpha);
}

// The bump vector of the stack after the layer, from the intensities before it.
void blendBump(int code, Vector& n, const Vector& l, float a, float w, float ib, float ic) {
    switch (code) {
        case 0: n = n * (1.0f - a * w) + l * w; return;
        case 1: n = (n * (2.0f - a * w) + l * w) * 0.5f; return;
        case 2: n = n + l * w; return;
        case 3: n = n - l * w; return;
        case 4:
            if (ib > ic * w) n = n * (1.0f - w) + l * (w * w);
            return;
        case 5: n = n * (1.0f - w) + (n * ic + l * ib) * w; return;
        case 6: n = std::fabs(ib) > 1e-6f ? (l * ib - n * (ic - 1.0f)) / (ib * ib) : Vector(); return;
        case 8:
            if (ic * w > ib) n = n * (1.0f - w) + l * (w * w);
            return;
        case 9: n = n * (1.0f - ic) + l * (1.0f - ib); return;
        case 19: n = ib > ic ? n - l : l - n; return;
        default: return;
    }
}

// Widens [lo, hi] by the candidates.
// Candidates past the float range (wide layers stacked) stand for growth without bound and
// saturate at the largest float, so that the next layer's products stay numbers.
void widen(float& lo, float& hi, const float* candidates, int count) {
    const float largest = std::numeric_limits<float>::max();
    for (int i = 0; i < count; ++i) {
        const float c = std::clamp(candidates[i], -largest, largest);
        lo = min2(lo, c);
        hi = max2(hi, c);
    }
}

// The range after a layer with range (ll, lh) composed by code over the range (low, high).
void blendRange(int code, const AColor& ll, const AColor& lh, AColor& low, AColor& high) {
    if (code == 0) {
        low = ll;
        high = lh;
        return;
    }
    if (code < 0 || code > 5) {
        for (int i = 0; i < 4; ++i) {
            channel(low, i) = min2(channel(low, i), channel(ll, i));
            channel(high, i) = max2(channel(high, i), channel(lh, i));
        }
        return;
    }
    const AColor lo0 = low, hi0 = high;
    const float la[2] = {ll.alpha, lh.alpha};
    for (int ch = 0; ch < 4; ++ch) {
        const bool isAlpha = ch == 3;
        if (isAlpha && (code == 4 || code == 5)) continue;
        const float bs[2] = {channel(lo0, ch), channel(hi0, ch)};
        const float ls[2] = {channel(ll, ch), channel(lh, ch)};
        float cand[8];
        int n = 0;
        for (float b : bs) {
            for (float alpha : la) {
                switch (code) {
                    case 1:
                        if (isAlpha) cand[n++] = 1.0f - (1.0f - b) * (1.0f - alpha);
                        else
                            for (float l : ls) cand[n++] = l + b * (1.0f - alpha);
                        break;
                    case 2: cand[n++] = b * alpha; break;
                    case 3: cand[n++] = b * (1.0f - alpha); break;
                    case 4:
                        for (float l : ls) cand[n++] = b + l * alpha;
                        break;
                    default:
                        for (float l : ls) cand[n++] = b - l * alpha;
                        break;
                }
            }
        }
        widen(channel(low, ch), channel(high, ch), cand, n);
    }
}

class TexLayeredMax : public CommonTexture {
public:
    explicit TexLayeredMax(QuilPluginDesc* desc) : CommonTexture(desc, 0) {
        QuilParameterList* list = getParameterList();
        list->setParamCache("textures", &textures);
        list->setParamCache("masks", &masks);
        list->setParamCache("alpha", &alpha);
    }

    void frameBegin(QuilRenderer* renderer) override {
        CommonTexture::frameBegin(renderer);
        const float frameTime = renderer ? float(renderer->getFrameData()->frameTime) : 0.0f;
        const double time = double(frameTime);
        textureTable(textures, layers);
        textureTable(masks, maskTable);
        const int numLayers = int(layers.size());
        layerTable(getParameter("blend_modes"), time, numLayers, 1,
                   [](QuilPluginParameter* p, int j, double t) { return p->getInt(j, t); }, codes);
        layerTable(getParameter("opacities"), time, numLayers, 1.0f,
                   [](QuilPluginParameter* p, int j, double t) { return p->getFloat(j, t); }, opacities);
    }

    void frameEnd(QuilRenderer* renderer) override {
        CommonTexture::frameEnd(renderer);
        freeTables();
    }

    AColor getColorValid(QuilContext& rc, bool*) override {
        Color b;
        float a;
        compose(rc, b, a, nullptr);
        AColor result(max2(0.0f, b.r), max2(0.0f, b.g), max2(0.0f, b.b), a);
        if (!alpha) return result;
        // Saturated as the stack is; a product of two floats is exact in double, so one within
        // the float range is the float product.
        const double f = alpha->getTexFloat(rc);
        return AColor(saturatedFloat(result.color.r * f), saturatedFloat(result.color.g * f),
                      saturatedFloat(result.color.b * f), saturatedFloat(result.alpha * f));
    }

    void getColorBounds(AColor& low, AColor& high) override {
        if (layers.empty()) {
            low = high = AColor(0.0f, 0.0f, 0.0f, 0.0f);
            return;
        }
        low = AColor(emptyLow, emptyLow, emptyLow, emptyLow);
        high = AColor(-emptyLow, -emptyLow, -emptyLow, -emptyLow);
        for (size_t i = 0; i < layers.size(); ++i) {
            if (!layers[i]) continue;
            AColor ll, lh;
            layers[i]->getTexColorBounds(ll, lh);
            blendRange(codes[i], ll, lh, low, high);
        }
    }

    Vector getBumpVector(QuilContext& rc, bool* valid) override {
        *valid = true;
        Color b;
        float a;
        Vector n;
        compose(rc, b, a, &n);
        return channelMean(b) < 0.0f ? Vector() : n;
    }

    ~TexLayeredMax() override { freeTables(); }

private:
    // The stack from the bottom layer up: the backdrop colour and alpha and, when asked, the bump
    // vector (updated from the intensities before each layer's colour is applied). The first layer
    // that has a texture is composed with code 0.
    void compose(QuilContext& rc, Color& b, float& a, Vector* bump) const {
        b = Color(0.0f, 0.0f, 0.0f);
        a = 0.0f;
        bool first = true;
        for (size_t i = 0; i < layers.size(); ++i) {
            if (!layers[i]) continue;
            const AColor c = layers[i]->getTexColor(rc);
            const float w = weight(rc, i);
            const int code = first ? 0 : codes[i];
            first = false;
            if (bump)
                blendBump(code, *bump, layers[i]->getTexBumpVector(rc), c.alpha, w, channelMean(b),
                          channelMean(c.color));
            blendColor(code, b, a, c.color, c.alpha, w);
        }
    }

    // Mask intensity (1 without a mask) times the opacity; neither is clamped.
    float weight(QuilContext& rc, size_t i) const {
        const float mask = i < maskTable.size() && maskTable[i] ? intensity(maskTable[i]->getTexColor(rc)) : 1.0f;
        return mask * opacities[i];
    }

    void freeTables() {
        std::vector<TextureInterface*>().swap(layers);
        std::vector<TextureInterface*>().swap(maskTable);
        std::vector<int>().swap(codes);
        std::vector<float>().swap(opacities);
    }

    QuilPluginList textures;
    QuilPluginList masks;
    std::vector<TextureInterface*> layers;
    std::vector<TextureInterface*> maskTable;
    TextureFloatInterface* alpha = nullptr;
    std::vector<int> codes;
    std::vector<float> opacities;
};

}  // namespace

TexLayeredMaxDesc::TexLayeredMaxDesc()
    : MaxPluginDesc(2008072702, "TexLayeredMax", MaxInterfaceSet::ColorTexture) {
    params.addParamPlugin("textures", InterfaceIDs::Texture, PARAM_LIST);
    params.addParamPlugin("masks", InterfaceIDs::Texture, PARAM_LIST);
    params.addParamInt("blend_modes", 1, PARAM_LIST,
                       "0:None, 1:Over, 2:In, 3:Out, 4:Add, 5:Subtract, 6:Multiply, 7:Difference, 8:Lighten, "
                       "9:Darken, 10:Saturate, 11:Desaturate, 12:Illuminate");
    params.addParamFloat("opacities", 1.0f, PARAM_LIST, "The opacity of each texture");
    params.addParamTextureFloat("alpha", PARAM_SINGLE);
    publish(params);
}

Plugin* TexLayeredMaxDesc::newPlugin(PluginBase*) { return new TexLayeredMax(this); }
