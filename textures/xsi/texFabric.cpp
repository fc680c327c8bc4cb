// TexXSIFabric: a plain weave in the uv plane. Threads along u and along v cross in a
// checkerboard of over and under, with gaps between them, waviness, jitter and random width
// and brightness variation.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "textures/single/common/ColorInputs.h"
#include "textures/xsi/XsiDescriptors.h"
#include "textures/xsi/XsiPatternTexture.h"
#include "textures/xsi/XsiValueNoise.h"

using namespace QUtils;

namespace {

const AColor uFallback(0.0f, 0.0f, 0.1f, 1.0f), vFallback(0.0f, 1.0f, 0.0f, 1.0f), gapFallback(0.0f, 0.0f, 0.5f, 1.0f);

float noise2(float a, float b) { return xsiValueNoise(a, b, 0.0f); }

// The half cell of a weave coordinate: its start and the offset within it, in [0, 0.5).
struct HalfCell {
    float start, offset;
};

HalfCell halfCell(float c) {
    const float twice = 2.0f * c, f = std::floor(twice);
    return {f / 2.0f, (twice - f) / 2.0f};
}

// Shading across a thread: the squared scaled offset from its middle, 1 for a thread of no
// width.
float acrossThread(float offset, float halfWidth) {
    if (halfWidth == 0.0f) return 1.0f;
    const float s = 1.75f * std::fabs(offset) / halfWidth;
    return s * s;
}

// Parity of a whole number; floats from 2^24 up are all even (and past the integer range).
bool isEven(float k) { return !(std::fabs(k) < 16777216.0f) || int32_t(k) % 2 == 0; }

// Darkening where the crossing thread dips under.
float crossTerm(float c) { return std::fabs(c) > 0.25f ? 2.0f * (std::fabs(c) - 0.25f) : 0.0f; }

}  // namespace

class texFabric : public XsiPatternTexture {
public:
    explicit texFabric(QuilPluginDesc* desc) : XsiPatternTexture(desc, 4) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("uthread_color", &uThread);
        params->setParamCache("vthread_color", &vThread);
        params->setParamCache("gap_color", &gap);
        params->setParamCache("uthread_width", &uWidth);
        params->setParamCache("vthread_width", &vWidth);
        params->setParamCache("u_wave", &uWave);
        params->setParamCache("v_wave", &vWave);
        params->setParamCache("randomness", &randomness);
        params->setParamCache("width_variation", &widthVariation);
        params->setParamCache("bright_variation", &brightVariation);
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override {
        const AColor u = colorOr(uThread, rc, uFallback);
        const AColor v = colorOr(vThread, rc, vFallback);
        const AColor g = colorOr(gap, rc, gapFallback);
        const float x = 10.0f * uvw.x, y = 10.0f * uvw.y;
        float X = x, Y = y;
        if (randomness != 0.0f) {
            X = x + (2.0f * noise2(y, x) - 1.0f) * randomness;
            Y = y + (2.0f * noise2(x, y) - 1.0f) * randomness;
        }
        const float twoPi = 2.0f * 3.1415927f;
        if (uWave != 0.0f) X += float(std::sin(double(twoPi * y))) * uWave;
        if (vWave != 0.0f) Y += float(std::sin(double(twoPi * x))) * vWave;

        const HalfCell hu = halfCell(X), hv = halfCell(Y);
        const float cu = hu.start, cv = hv.start;
        const float uw = 0.5f * uWidth, vw = 0.5f * vWidth;
        const float uwc = varied(uw, 0.9f * cu + 21.0f, 0.1f * Y - 17.0f);
        const float vwc = varied(vw, 0.1f * X - 13.0f, 1.03f * cv + 5.0f);
        if (hu.offset >= uwc && hv.offset >= vwc) return g;

        // Which thread is on top follows the parity of the half-cell sum.
        const bool even = isEven(2.0f * cu - 2.0f * cv);
        const bool onV = even ? hv.offset < vwc : !(hu.offset < uwc);
        float du, dv;
        if (even && onV) {
            du = X - cu - 0.5f * varied(uw, 0.9f * (cu - 0.5f) + 21.0f, 0.1f * Y - 17.0f);
            dv = Y - cv - 0.5f * vwc;
        } else if (even) {
            du = X - cu - 0.5f * uwc;
            dv = Y - 0.5f - cv - 0.5f * vwc;
        } else if (!onV) {
            du = X - cu - 0.5f * uwc;
            dv = Y - cv - 0.5f * varied(vw, 0.1f * X - 13.0f, 1.03f * (cv - 0.5f) + 5.0f);
        } else {
            du = X - 0.5f - cu - 0.5f * uwc;
            dv = Y - cv - 0.5f * vwc;
        }
        float s;
        AColor thread;
        if (onV) {
            s = acrossThread(dv, vwc) + crossTerm(du);
            thread = v;
            if (brightVariation != 0.0f) thread = thread * (1.0f - noise2(0.11f * X + 11.0f, cv + 77.0f));
        } else {
            s = acrossThread(du, uwc) + crossTerm(dv);
            thread = u;
            if (brightVariation != 0.0f) thread = thread * (1.0f - noise2(cu + 17.0f, 0.1f * Y + 13.0f));
        }
        const float a = std::min(1.0f, std::max(0.0f, s));
        return g * a + thread * (1.0f - a);
    }

    void getColorRange(AColor& min, AColor& max) override {
        ColorRange range;
        range.includeInput(uThread, uFallback);
        range.includeInput(vThread, vFallback);
        range.includeInput(gap, gapFallback);
        range.get(min, max);
    }

private:
    // A half width narrowed by the width-variation noise at (a, b).
    float varied(float halfWidth, float a, float b) const {
        return widthVariation != 0.0f ? halfWidth * (1.0f - noise2(a, b) * widthVariation) : halfWidth;
    }

    TextureInterface* uThread = nullptr;
    TextureInterface* vThread = nullptr;
    TextureInterface* gap = nullptr;
    float uWidth = 0.5f, vWidth = 0.5f, uWave = 0.5f, vWave = 0.5f;
    float randomness = 0.5f, widthVariation = 0.5f, brightVariation = 0.5f;
};

texFabricDesc::texFabricDesc() : XsiPluginDesc(2008061601, "TexXSIFabric", 0), params(MappedTexture::FLAG_3D_MAPPING) {
    params.addParamTexture("uthread_color");
    params.addParamTexture("vthread_color");
    params.addParamTexture("gap_color");
    params.addParamFloat("uthread_width", 0.5f);
    params.addParamFloat("vthread_width", 0.5f);
    params.addParamFloat("u_wave", 0.5f);
    params.addParamFloat("v_wave", 0.5f);
    params.addParamFloat("randomness", 0.5f);
    params.addParamFloat("width_variation", 0.5f);
    params.addParamFloat("bright_variation", 0.5f);
    publish(params);
}

Plugin* texFabricDesc::newPlugin(PluginBase*) { return new texFabric(this); }
