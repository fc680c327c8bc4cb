// TexWood: growth rings in the (u, v) plane of the mapped point, optionally displaced by a
// noise turbulence, with ring radii made once per frame by a deterministic generator; each ring
// blends from the vein colour towards the filler colour, and a cellular pass lays grain dots
// over the result.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/plugin/Allocation.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilRenderer.h"
#include "textures/single/common/ColorInputs.h"
#include "textures/single/common/Octaves.h"
#include "textures/single/common/OneTextureFlags.h"
#include "textures/single/common/OneTextureLibrary.h"
#include "textures/single/common/PointTexture.h"
#include "textures/single/wood/WoodRings.h"

using namespace QUtils;

namespace {

// The names here have to match the strings that the TexWood constructor binds to its members, and
// the defaults are repeated in the member initialisers there. Change both together.
class TexWoodParams : public MappedTextureParams {
public:
    TexWoodParams() : MappedTextureParams(OneTextureLibraries::Wood.registration) {
        addParamTexture("filler_color_tex");
        addParamTexture("vein_color_tex");
        addParamFloat("vein_spread", 0.25f);
        addParamFloat("layer_size", 0.05f);
        addParamFloat("randomness", 0.5f);
        addParamFloat("age", 20.0f);
        addParamTexture("grain_color_tex");
        addParamFloat("grain_contr", 0.5f);
        addParamFloat("grain_spacing", 0.01f);
        addParamFloat("center_u", 0.5f);
        // Distances are measured from the fractional part of u and v, so this default puts the
        // ring centre outside the unit tile: the tile sees only arcs, at distances from 0.5 to
        // about 1.58.
        addParamFloat("center_v", -0.5f);
        addParamFloat("amplitude_x", 0.0f);
        addParamFloat("amplitude_y", 0.0f);
        addParamFloat("ratio", 0.35f);
        addParamFloat("ripples_x", 1.0f);
        addParamFloat("ripples_y", 1.0f);
        addParamFloat("ripples_z", 1.0f);
        addParamFloat("depth_min", 0.0f);
        addParamFloat("depth_max", 8.0f);
    }
};

// Used for inputs without a texture, both when shading and in getColorRange, so that the reported
// range agrees with the shaded colours.
const AColor fillerFallback(0.82f, 0.62f, 0.47f, 1.0f), veinFallback(0.15f, 0.07f, 0.03f, 1.0f),
    grainFallback(0.11f, 0.03f, 0.0f, 1.0f);

}  // namespace

// frameBegin derives the grain radius, the octave count and the rings from the cached parameters;
// shading only reads them, and frameEnd frees the rings. The object owns the ring array through a
// raw pointer.
class TexWood : public PointTexture {
public:
    explicit TexWood(QuilPluginDesc* desc) : PointTexture(desc, OneTextureLibraries::Wood.binding) {
        // A starting value only; frameBegin replaces it with the count derived from the two
        // depths.
        noiseBlock.octaves = 1;
        QuilParameterList* params = getParameterList();
        // Without a parameter list nothing is bound, and the members keep their initialisers.
        if (!params) return;
        params->setParamCache("filler_color_tex", &fillerTex);
        params->setParamCache("vein_color_tex", &veinTex);
        params->setParamCache("grain_color_tex", &grainTex);
        params->setParamCache("vein_spread", &veinSpread);
        params->setParamCache("layer_size", &layerSize);
        params->setParamCache("randomness", &randomness);
        params->setParamCache("age", &age);
        params->setParamCache("grain_contr", &grainContrast);
        params->setParamCache("grain_spacing", &grainSpacing);
        params->setParamCache("center_u", &centerU);
        params->setParamCache("center_v", &centerV);
        params->setParamCache("amplitude_x", &amplitudeX);
        params->setParamCache("amplitude_y", &amplitudeY);
        params->setParamCache("ratio", &ratio);
        params->setParamCache("ripples_x", &ripplesX);
        params->setParamCache("ripples_y", &ripplesY);
        params->setParamCache("ripples_z", &ripplesZ);
        params->setParamCache("depth_min", &depthMin);
        params->setParamCache("depth_max", &depthMax);
    }

    // Covers an object destroyed without a frameEnd; after a frameEnd this does nothing.
    ~TexWood() override { freeRings(); }

    void frameBegin(QuilRenderer* renderer) override {
        MappedTexture::frameBegin(renderer);
        // The clamp overwrites the cached member, so shading uses the same spacing as the radius
        // below. The radius is in grain cells and cannot exceed 1: the default 0.01 gives r = 0.4
        // and a squared radius of 0.16, while 0.001 is raised to 0.004 and gives 1.
        grainSpacing = std::max(0.004f, grainSpacing);
        const float r = 0.004f / grainSpacing;
        grainRadius2 = r * r;
        noiseBlock.octaves = octavesFromDepths(depthMin, depthMax);
        buildRings(renderer);
    }

    void frameEnd(QuilRenderer* renderer) override {
        freeRings();
        MappedTexture::frameEnd(renderer);
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override {
        const AColor filler = colorOr(fillerTex, rc, fillerFallback);
        const AColor vein = colorOr(veinTex, rc, veinFallback);
        const float tau = turbulence(uvw);
        // One turbulence value moves both coordinates, each scaled by its own amplitude, so the
        // displacement always follows a single direction.
        const float u = amplitudeX * tau + uvw.x, v = amplitudeY * tau + uvw.y;
        // Subtracting the floor repeats the pattern every unit, for negative coordinates too: -0.3
        // becomes 0.7.
        const float fu = u - std::floor(u), fv = v - std::floor(v);
        const float d = std::sqrt((centerU - fu) * (centerU - fu) + (centerV - fv) * (centerV - fv));
        const float t = ringPosition(rings, ringCount, d);
        // The vein weight is 1 at a ring's inner edge and falls with t. With a spread of 0.25 it
        // is 0.25 / 1.25 = 0.2 at t = 0.5 and 0.25 / 2.25 = 0.11 at t = 1, so the colour jumps
        // back to the vein where the next ring starts.
        const float m = veinSpread / (2.0f * t + veinSpread);
        AColor color = filler * (1.0f - m) + vein * m;
        // The grain input is evaluated only past this threshold, which saves its cost when the
        // contrast is off.
        if (grainContrast > 1e-5f) {
            const AColor grain = colorOr(grainTex, rc, grainFallback);
            const float s = grainSpacing <= 1e-9f ? 1e-9f : grainSpacing;
            const float dist = nearestGrainDistance(fu / s, fv / s);
            // Both sides are squared distances, so the square root is needed only inside a dot.
            if (dist < grainRadius2) {
                // The weight fades from the full contrast at the dot's centre to 0 at its rim.
                // With dist = 0.04, a squared radius of 0.16 and contrast 0.5 it is (1 - 0.5) *
                // 0.5 = 0.25.
                const float k = (1.0f - std::sqrt(dist / grainRadius2)) * grainContrast;
                color = color * (1.0f - k) + grain * k;
            }
        }
        return color;
    }

    void getColorRange(AColor& min, AColor& max) override {
        ColorRange range;
        range.includeInput(fillerTex, fillerFallback);
        range.includeInput(veinTex, veinFallback);
        // Grain is included with its contrast as the weight because the blend factor k in
        // getColorAtUVW never exceeds it.
        range.includeInput(grainTex, grainFallback, grainContrast);
        range.get(min, max);
    }

private:
    // Every octave has amplitude 1; with no octave the turbulence is 0 (the mean over no
    // octaves would be 0 / 0).
    float turbulence(const Vector& uvw) {
        // One amplitude above the threshold is enough, but a negative amplitude alone counts as
        // off. The negated form also returns 0 for a NaN ratio.
        if (!((amplitudeX > 1e-5f || amplitudeY > 1e-5f) && ratio < 0.99999f)) return 0.0f;
        const PerlinNoise* noise = getNoise();
        const int octaves = noiseBlock.octaves;
        if (octaves < 1 || !noise) return 0.0f;
        const Vector q(uvw.x * ripplesX, uvw.y * ripplesY, uvw.z * ripplesZ);
        float sum = 0.0f, scale = 1.0f;
        for (int i = 0; i < octaves; ++i) {
            const Vector p = q * scale;
            sum += float(noise->noise(noiseBlock, p.x, p.y, p.z));
            scale *= 2.0f;
        }
        const float n = sum / float(octaves);
        // Maps n from -1..1 to 0..(1 - ratio), so a higher ratio weakens the displacement: n = 0
        // with ratio 0.35 gives 0.325.
        return (1.0f - ratio) * 0.5f * (n + 1.0f);
    }

    // A layer size at or below 0 (or an age of 0) makes no rings; a tiny layer size is held at
    // the largest count, far past any radius a unit tile reaches.
    void buildRings(QuilRenderer* renderer) {
        // Releasing first means that a second frameBegin without a frameEnd does not leak, and
        // that every early return below leaves the texture without rings.
        freeRings();
        bool capped = false;
        const int count = ringCountFor(layerSize, &capped);
        if (capped && renderer && renderer->getSequenceData()->progress)
            renderer->getSequenceData()->progress->warning(
                "[TexWood] layer_size %g asks for more than %i rings; using %i.\n", double(layerSize), maxRingCount,
                maxRingCount);
        if (count == 0) return;
        const size_t bytes = size_t(count) * sizeof(float);
        rings = static_cast<float*>(std::malloc(bytes));
        if (!rings) throwAllocationFailure(bytes);
        // Set only once the memory exists, so ringCount never describes an array that is not
        // there.
        ringCount = count;
        buildRingRadii(rings, count, layerSize, age, randomness);
        // The growth law divides by the age: an age of 0 puts every radius at infinity, which
        // leaves no usable ring, as a layer size of 0 does.
        if (!std::isfinite(rings[count - 1])) freeRings();
    }

    // Can be called repeatedly, since free accepts null. Pointer and count are reset together
    // because ringPosition relies on the count alone to decide whether it may read the array.
    void freeRings() {
        std::free(rings);
        rings = nullptr;
        ringCount = 0;
    }

    TextureInterface* fillerTex = nullptr;
    TextureInterface* veinTex = nullptr;
    TextureInterface* grainTex = nullptr;
    float veinSpread = 0.25f, layerSize = 0.05f, randomness = 0.5f, age = 20.0f;
    float grainContrast = 0.5f, grainSpacing = 0.01f, centerU = 0.5f, centerV = -0.5f;
    float amplitudeX = 0.0f, amplitudeY = 0.0f, ratio = 0.35f;
    float ripplesX = 1.0f, ripplesY = 1.0f, ripplesZ = 1.0f, depthMin = 0.0f, depthMax = 8.0f;
    float grainRadius2 = 0.16f;
    int ringCount = 0;
    float* rings = nullptr;
    NoiseParams noiseBlock;
};

namespace {
TexWoodParams texWoodParams;
}

QUIL_ONE_TEXTURE_LIBRARY(TexWood, 200711300, "Wood texture plugin for Quil", texWoodParams,
                         {TextureInterfaceIDs::Texture})
