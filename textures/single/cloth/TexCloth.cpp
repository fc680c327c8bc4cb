// TexCloth: a plain weave of period 1 in u and v. Threads along v take the u colour, threads
// along u the v colour; each thread is shaded by a round cross-section and a sine along its
// length, and the gaps show the gap colour. Waves, noise displacement, width and brightness
// variation are optional texture inputs.
#include <cmath>

#include "textures/single/common/ColorInputs.h"
#include "textures/single/common/OneTextureFlags.h"
#include "textures/single/common/OneTextureLibrary.h"
#include "textures/single/common/PointTexture.h"

using namespace QUtils;

namespace {

class TexClothParams : public MappedTextureParams {
public:
    // The TexCloth constructor binds its fields by these same names, so a name must change in both
    // places.
    TexClothParams() : MappedTextureParams(OneTextureLibraries::Cloth.registration) {
        addParamTexture("gap_color");
        addParamTexture("u_color");
        addParamTexture("v_color");
        addParamTextureFloat("u_width");
        addParamTextureFloat("v_width");
        addParamTextureFloat("u_wave");
        addParamTextureFloat("v_wave");
        addParamTextureFloat("randomness");
        addParamTextureFloat("width_spread");
        addParamTextureFloat("bright_spread");
    }
};

float unitFraction(float x) {
    // Truncation rounds towards zero, so negative input leaves a negative fraction that is moved
    // up by one: -0.25 becomes 0.75. A tiny negative value can round to exactly 1.
    const float f = x - std::trunc(x);
    return f < 0.0f ? f + 1.0f : f;
}

// A thread of colour t seen at cross distance d (0 on its axis, 1 at its edge) and position x
// along it, over the gap colour g.
AColor threadShade(const AColor& t, const AColor& g, float d, float x) {
    // The root is 1 on the axis and 0 at the edge; the sine is 0 at both ends of the visible
    // stretch and 1 in its middle. With d = 0.6 and x = 0.5 the thread weighs 0.8 and the gap 0.2.
    // A d above 1 would give NaN, which the range tests in weave prevent.
    const float k = std::sqrt(1.0f - d * d) * std::sin(3.1415927f * x);
    return t * k + g * (1.0f - k);
}

}  // namespace

class TexCloth : public PointTexture {
public:
    explicit TexCloth(QuilPluginDesc* desc)
        : PointTexture(desc, OneTextureLibraries::Cloth.binding), gapFallback(0.0f, 0.0f, 0.0f, 1.0f),
          uFallback(1.0f, 1.0f, 1.0f, 1.0f), vFallback(0.0f, 0.0f, 0.0f, 1.0f) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("gap_color", &gapTex);
        params->setParamCache("u_color", &uTex);
        params->setParamCache("v_color", &vTex);
        params->setParamCache("u_width", &uWidth);
        params->setParamCache("v_width", &vWidth);
        params->setParamCache("u_wave", &uWave);
        params->setParamCache("v_wave", &vWave);
        params->setParamCache("randomness", &randomness);
        params->setParamCache("width_spread", &widthSpread);
        params->setParamCache("bright_spread", &brightSpread);
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override {
        const AColor g = colorOr(gapTex, rc, gapFallback);
        AColor uc = colorOr(uTex, rc, uFallback);
        AColor vc = colorOr(vTex, rc, vFallback);
        const float uw = floatOr(uWidth, rc, 0.75f), vw = floatOr(vWidth, rc, 0.75f);
        const float uWaveAmount = floatOr(uWave, rc, 0.0f), vWaveAmount = floatOr(vWave, rc, 0.0f);
        const float random = floatOr(randomness, rc, 0.0f);
        const float widthVar = floatOr(widthSpread, rc, 0.0f);
        const float brightVar = floatOr(brightSpread, rc, 0.0f);

        const float u = uvw.x, v = uvw.y;
        // Both waves read the undisplaced coordinates, so neither shift feeds into the other. Each
        // sine has a period of about 1, which keeps the waved pattern repeating with the weave.
        float uu = u - uWaveAmount * float(std::sin(double(6.28318f * v)));
        float vv = v + vWaveAmount * float(std::sin(double(6.28318f * u)));
        if (random > 1e-5f || brightVar > 1e-5f) {
            // One noise value serves both effects, and it is looked up only if at least one is in
            // use. Adding it equally to uu and vv moves the lookup along the diagonal.
            const float n = noiseAt(u, v);
            if (random > 1e-5f) {
                uu += random * n;
                vv += random * n;
            }
            if (brightVar > 1e-5f) {
                // Maps noise from -1..1 to 0..brightVar and fades both thread colours towards the
                // gap colour: n = 0 with brightVar = 0.4 mixes in 20 percent of it.
                const float s = (n + 1.0f) * 0.5f * brightVar;
                uc = uc * (1.0f - s) + g * s;
                vc = vc * (1.0f - s) + g * s;
            }
        }
        float wu = uw, wv = vw;
        if (widthVar > 1e-5f) {
            // The noise is sampled at a fifth of the coordinates, so widths drift slowly over
            // several threads.
            const float m = noiseAt(0.2f * u, 0.2f * v);
            const float r = (m + 1.0f) * 0.5f * widthVar;
            // The two reductions add up to widthVar, so u threads are narrowest where v threads
            // are widest. With both widths 0.75, widthVar = 0.2 and m = 0.5, r is 0.15, giving 0.6
            // and 0.7.
            wu = uw - r;
            wv = vw - (widthVar - r);
        }
        // A period holds two threads in each direction, so each gets half the width: 0.75 becomes
        // 0.375 of a 0.5 half period, leaving a gap of 0.125. A width of 0 or less matches no case
        // in weave, and those threads vanish.
        wu *= 0.5f;
        wv *= 0.5f;
        return weave(unitFraction(uu), unitFraction(vv), wu, wv, g, uc, vc);
    }

    void getColorRange(AColor& min, AColor& max) override {
        ColorRange range;
        range.includeInput(gapTex, gapFallback);
        range.includeInput(uTex, uFallback);
        range.includeInput(vTex, vFallback);
        range.get(min, max);
    }

    Vector getBumpGradientUVW(QuilContext& rc, const Vector& uvw, const Vector& duvw) override {
        return computeBumpGradient(rc, uvw, duvw);
    }

private:
    float noiseAt(float u, float v) {
        const PerlinNoise* noise = getNoise();
        // Without a noise object the value is 0: no displacement, but brightness and width
        // variation still apply at half their amount.
        return noise ? float(noise->noise(noiseBlock, u, v, 0.0)) : 0.0f;
    }

    // The first case that holds decides; in each half period the thread tested first lies on
    // top. The comparisons with the width plus 0.5 are made in double precision.
    static AColor weave(float a, float b, float wu, float wv, const AColor& g, const AColor& u, const AColor& v) {
        const double wu5 = double(wu) + 0.5, wv5 = double(wv) + 0.5;
        const bool vUpper = 0.5f < b && double(b) < wv5;
        if (a < 0.5f) {
            // This thread dips under the u thread at a = 0.5 to 0.5 + wu and stays visible from
            // there to 1.5, across the period's wrap; hence the 0.5 added to a here and subtracted
            // in the last v case. With both widths 0.375, a = 0.2 and b = 0.1 give d = 0.47, x =
            // 0.52 and a thread weight of about 0.88.
            if (b < wv) return threadShade(v, g, std::fabs(wv / 2 - b) / (wv / 2), (0.5f + a - wu) / (1.0f - wu));
            if (a < wu) return threadShade(u, g, std::fabs(wu / 2 - a) / (wu / 2), (b - wv) / (1.0f - wv));
            if (vUpper)
                return threadShade(v, g, std::fabs(wv / 2 - (b - 0.5f)) / (wv / 2), (a - wu) / (1.0f - wu));
            return g;
        }
        // The upper v thread is tested before the u thread in this half but after it in the other,
        // which makes the over and under alternate like a chessboard.
        if (vUpper) return threadShade(v, g, std::fabs(wv / 2 - (b - 0.5f)) / (wv / 2), (a - wu) / (1.0f - wu));
        if (0.5f < a && double(a) < wu5) {
            // The visible stretch starts at b = 0.5 + wv and wraps past 1, so both branches
            // measure from that start and agree where b wraps.
            const float x = b < 0.5f ? (b + 0.5f - wv) / (1.0f - wv) : (b - 0.5f - wv) / (1.0f - wv);
            return threadShade(u, g, std::fabs(wu / 2 - (a - 0.5f)) / (wu / 2), x);
        }
        if (b < wv) return threadShade(v, g, std::fabs(wv / 2 - b) / (wv / 2), (a - 0.5f - wu) / (1.0f - wu));
        return g;
    }

    TextureInterface* gapTex = nullptr;
    TextureInterface* uTex = nullptr;
    TextureInterface* vTex = nullptr;
    TextureFloatInterface* uWidth = nullptr;
    TextureFloatInterface* vWidth = nullptr;
    TextureFloatInterface* uWave = nullptr;
    TextureFloatInterface* vWave = nullptr;
    TextureFloatInterface* randomness = nullptr;
    TextureFloatInterface* widthSpread = nullptr;
    TextureFloatInterface* brightSpread = nullptr;
    const AColor gapFallback, uFallback, vFallback;
    NoiseParams noiseBlock;  // defaults: frequency 1
};

namespace {
TexClothParams texClothParams;
}

QUIL_ONE_TEXTURE_LIBRARY(TexCloth, 200505130, "Cloth Texture plugin for Quil", texClothParams,
                         {TextureInterfaceIDs::Texture})
