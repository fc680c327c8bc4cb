// "TexSwirl": two colour textures swirled about a centre in the u-v plane: the offset from the
// centre turns by an angle that grows with its squared length, and a sum of noise octaves at the
// turned point moves the colour from color1 towards color2.
#include "maxcompat/textures/TexSwirl.h"

#include <cmath>

#include "maxcompat/textures/ProceduralMap.h"
#include "maxcompat/textures/TextureInputs.h"

using namespace QUtils;
using namespace maxtex;

namespace {

// Computes a colour in three steps: rotate the point about the centre, sum noise there, and blend
// the two inputs by that sum. The octave count is settled in frameBegin, which therefore has to
// run before shading for a changed constant_detail to take effect. The blend weight is free to
// leave 0 to 1, so the final clamp is what keeps the result inside the fixed colour range.
class TexSwirl : public MappedTexture {
public:
    explicit TexSwirl(QuilPluginDesc* desc) : MappedTexture(desc, 4) {
        QuilParameterList* list = getParameterList();
        list->setParamCache("color1", &color1);
        list->setParamCache("color2", &color2);
        list->setParamCache("swirl_intensity", &swirlIntensity);
        list->setParamCache("color_contrast", &colorContrast);
        list->setParamCache("swirl_amount", &swirlAmount);
        list->setParamCache("constant_detail", &constantDetail);
        list->setParamCache("center_x", &centerX);
        list->setParamCache("center_y", &centerY);
        list->setParamCache("random_seed", &randomSeed);
        list->setParamCache("twist", &twist);
    }

    void frameBegin(QuilRenderer* renderer) override {
        MappedTexture::frameBegin(renderer);
        block.frequency1 = 1.0f;
        octaves = int(ProceduralMap::limitOctaves(renderer, "TexSwirl", constantDetail));
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override {
        // The centre is added, not subtracted, so the default -0.5 puts it at u = v = 0.5.
        const float dx = uvw.x + centerX, dy = uvw.y + centerY;
        // The angle is a full turn at distance 1 for twist 1. The point (1, 0.5) has offset (0.5,
        // 0) and squared length 0.25, so it turns by a quarter and reaches p = 0, q = -0.5.
        const float theta = 6.2831855f * twist * (dx * dx + dy * dy);
        const float c = std::cos(theta), s = std::sin(theta);
        const float p = dx * c + dy * s, q = dy * c - dx * s;
        // The seed is the third noise coordinate, so it picks another slice of the same noise
        // without moving the swirl.
        const float t = swirlAmount * swirlIntensity * octaveSum(q, p, randomSeed);
        const AColor c1 = colorOr(color1, rc, opaqueBlack()), c2 = colorOr(color2, rc, opaqueWhite());
        // A weight outside 0 to 1 extrapolates past one of the inputs; t = 1.5 gives -0.5 of the
        // first plus 1.5 of the second.
        AColor result = c1 * (1.0f - t) + c2 * t;
        for (int i = 0; i < 4; ++i) {
            const float x = channel(result, i);
            // Alpha is clamped as well as colour. A NaN fails both comparisons and ends as 0.
            channel(result, i) = x > 1.0f ? 1.0f : (x > 0.0f ? x : 0.0f);
        }
        return result;
    }

    // The footprint is ignored, so a filtered lookup equals a point lookup.
    AColor getColorAtUVWFiltered(QuilContext& rc, const Vector& uvw, const Vector&) override {
        return getColorAtUVW(rc, uvw);
    }

    void getColorRange(AColor& min, AColor& max) override {
        // Holds for any inputs because of the clamp in getColorAtUVW; removing that clamp would
        // make this range wrong.
        min = AColor(0.0f, 0.0f, 0.0f, 0.0f);
        max = AColor(1.0f, 1.0f, 1.0f, 1.0f);
    }

    Vector getBumpGradientUVW(QuilContext& rc, const Vector& uvw, const Vector& d) override {
        return computeBumpGradient(rc, uvw, d) * 2.0f;
    }

private:
    // Octave weights 1, contrast, contrast^2 ...; the point, seed included, doubles each octave.
    float octaveSum(float x, float y, float z) {
        const PerlinNoise* shared = getNoise();
        float sum = 0.0f, a = 1.0f;
        for (int i = 0; i < octaves; ++i) {
            // Without noise tables the sum stays 0 and the colour is that of the first input,
            // clamped.
            if (shared) sum += a * float(shared->noise(block, x, y, z));
            // The default contrast 0.4 weights four octaves 1, 0.4, 0.16 and 0.064; above 1, the
            // finer octaves would outweigh the coarse ones.
            a *= colorContrast;
            x *= 2.0f;
            y *= 2.0f;
            z *= 2.0f;
        }
        return sum;
    }

    TextureInterface* color1 = nullptr;
    TextureInterface* color2 = nullptr;
    NoiseParams block;
    float swirlIntensity = 2.0f, colorContrast = 0.4f, swirlAmount = 1.0f, twist = 1.0f;
    float centerX = -0.5f, centerY = -0.5f, randomSeed = 0.0f;
    int constantDetail = 4;
    int octaves = 4;  // constant_detail limited for the frame
};

}  // namespace

TexSwirlDesc::TexSwirlDesc() : MaxPluginDesc(2008140801, "TexSwirl", MaxInterfaceSet::ColorTexture), params(0) {
    params.addParamTexture("color1", AColor(1.0f, 1.0f, 1.0f, 1.0f), PARAM_SINGLE, "First color");
    params.addParamTexture("color2", AColor(0.0f, 0.0f, 0.0f, 0.0f), PARAM_SINGLE, "Second color");
    params.addParamFloat("swirl_intensity", 2.0f, PARAM_SINGLE, "Swirl Intensity");
    params.addParamFloat("color_contrast", 0.4f, PARAM_SINGLE, "Color Contrast");
    params.addParamFloat("swirl_amount", 1.0f, PARAM_SINGLE, "Swirl Amount");
    params.addParamInt("constant_detail", 4, PARAM_SINGLE, "Constant Detail");
    params.addParamFloat("center_x", -0.5f, PARAM_SINGLE, "Center Position X");
    params.addParamFloat("center_y", -0.5f, PARAM_SINGLE, "Center Position Y");
    params.addParamFloat("random_seed", 0.0f, PARAM_SINGLE, "Random Seed");
    params.addParamFloat("twist", 1.0f, PARAM_SINGLE, "Twist");
    publish(params);
}

Plugin* TexSwirlDesc::newPlugin(PluginBase*) { return new TexSwirl(this); }
