// TexLeather: spots raised around the two jittered cell points nearest to the shading point
// (the granite texture's cell search); the distance from a spot blends a cell colour towards a
// crease colour, and alpha carries what is left of the cell colour.
#include <algorithm>
#include <cmath>

#include "textures/single/common/ColorInputs.h"
#include "textures/single/common/JitteredCells.h"
#include "textures/single/common/OneTextureFlags.h"
#include "textures/single/common/OneTextureLibrary.h"
#include "textures/single/common/PointTexture.h"

using namespace QUtils;

namespace {

// Registers the leather parameters, then shades by blending two colours with one pattern value v.
// At frame begin the freshly cached size, density and threshold are rewritten into the form the
// shading code expects, so that step must come before any colour is asked for. Shading overlays
// both colours with their textures, gets v from pattern() and uses it for the blend as well as the
// alpha. The parameter names here have to match those bound to members in the texture's
// constructor.
class TexLeatherParams : public MappedTextureParams {
public:
    TexLeatherParams() : MappedTextureParams(OneTextureLibraries::Leather.registration) {
        addParamTexture("cell_color_tex");
        addParamTexture("crease_color_tex");
        addParamColor("cell_color", Color(1.0f, 1.0f, 1.0f));
        addParamColor("crease_color", Color(0.0f, 0.0f, 0.0f));
        addParamFloat("cell_color_tex_mult", 1.0f);
        addParamFloat("crease_color_tex_mult", 1.0f);
        addParamFloat("size", 0.5f);
        addParamFloat("density", 1.0f);
        addParamFloat("spottyness", 0.1f);
        addParamFloat("randomness", 0.5f);
        addParamFloat("threshold", 0.83f);
        addParamBool("creases", true);
    }
};

// The argument order matters: max(0, NaN) keeps its first argument, so a NaN comes out as 0.
float clamp01(float x) { return std::min(1.0f, std::max(0.0f, x)); }

}  // namespace

class TexLeather : public PointTexture {
public:
    explicit TexLeather(QuilPluginDesc* desc) : PointTexture(desc, OneTextureLibraries::Leather.binding) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("cell_color_tex", &cellTex);
        params->setParamCache("crease_color_tex", &creaseTex);
        params->setParamCache("cell_color", &cellColor);
        params->setParamCache("crease_color", &creaseColor);
        params->setParamCache("cell_color_tex_mult", &cellMult);
        params->setParamCache("crease_color_tex_mult", &creaseMult);
        params->setParamCache("size", &size);
        params->setParamCache("density", &density);
        params->setParamCache("spottyness", &spottyness);
        params->setParamCache("randomness", &randomness);
        params->setParamCache("threshold", &threshold);
        params->setParamCache("creases", &creases);
    }

    // Acts on the values the base frame begin has just cached, so nothing accumulates.
    void frameBegin(QuilRenderer* renderer) override {
        // Has to run first: it refills the cached members that the lines below overwrite.
        MappedTexture::frameBegin(renderer);
        const float t = threshold;
        // Maps 0..0.5 onto 0..0.5, for example 0.3 to 0.18, so pattern() still takes its low
        // branch on the rewritten value. Above 0.5 the threshold stays as it is and its cube is
        // kept instead.
        if (t <= 0.5f) threshold = 2.0f * t * t;
        else thresholdCube = t * t * t;
        density = std::max(1e-9f, density);
        // The floor keeps the division uvw / size in pattern() away from zero. The default 0.5
        // becomes a cell size of 0.1.
        size = std::max(1e-9f, 0.2f * size);
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override {
        const Color cell = overlaidColor(cellColor, cellTex, cellMult, rc);
        const Color crease = overlaidColor(creaseColor, creaseTex, creaseMult, rc);
        const float v = pattern(uvw);
        // v = 0 gives the cell colour with alpha 1, v = 1 the crease colour with alpha 0.
        return AColor(cell + (crease - cell) * v, 1.0f - v);
    }

    void getColorRange(AColor& min, AColor& max) override {
        ColorRange range;
        const AColor cell(cellColor, 1.0f), crease(creaseColor, 1.0f);
        if (cellTex) range.includeInput(cellTex, cell, cellMult);
        else range.include(cell, cell);
        if (creaseTex) range.includeInput(creaseTex, crease, creaseMult);
        else range.include(crease, crease);
        range.get(min, max);
    }

private:
    // 0 on a spot, 1 away from every spot.
    float pattern(const Vector& uvw) const {
        const CellSpots spots = cellSpots(uvw / size, randomness, density, spottyness);
        // Stands when the second spot does not reach the point; with no strength at all f is 1.
        float f = 1.0f - spots.strength1;
        if (spots.reaches2) {
            const float b = spots.strength1, e = spots.strength2;
            // With creases, equal strengths cancel and f returns to 1, which draws a crease line
            // midway between two spots. Without them the strengths add up and the spots merge.
            f = creases ? 1.0f - std::fabs(e - b) : 1.0f - b - e;
        }
        const float k = threshold;
        float h;
        // k = 0 lifts f into 0.5..1 and k = 0.5 leaves it unchanged. With k = 0.18, f = 0.5 gives
        // 0.32 + 0.5 * 0.68 = 0.66.
        if (k <= 0.5f) h = (0.5f - k) + f * (k + 0.5f);
        else h = f < thresholdCube ? 0.0f : (f - thresholdCube) / (1.0f - thresholdCube);
        return clamp01(h);
    }

    TextureInterface* cellTex = nullptr;
    TextureInterface* creaseTex = nullptr;
    Color cellColor{1.0f, 1.0f, 1.0f}, creaseColor{0.0f, 0.0f, 0.0f};
    float cellMult = 1.0f, creaseMult = 1.0f;
    // These initial values repeat the registered defaults; frameBegin later overwrites size,
    // density and threshold in place.
    float size = 0.5f, density = 1.0f, spottyness = 0.1f, randomness = 0.5f, threshold = 0.83f;
    int creases = 1;
    // 0.83 cubed, matching the default threshold. It is refreshed only for thresholds above 0.5,
    // the case in which pattern() reads it.
    float thresholdCube = 0.571787f;
};

namespace {
TexLeatherParams texLeatherParams;
}

QUIL_ONE_TEXTURE_LIBRARY(TexLeather, 2006072901, "Leather Texture plugin for Quil", texLeatherParams,
                         {TextureInterfaceIDs::Texture})
