// "TexTiles": tiles of one colour texture laid in rows and separated by mortar of another, in a
// preset brick bond or by custom row and column rules, with edge roughness, random row shifts,
// holes and a per-tile colour variance. Its bump makes the tiles stand out of the mortar.
#include "maxcompat/textures/TexTiles.h"

#include <cmath>

#include "maxcompat/textures/TextureInputs.h"
#include "maxcompat/textures/TileLayout.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilRenderer.h"

using namespace QUtils;
using namespace maxtex;

namespace {

// Sorts each point into tile, mortar or no pattern through a layout built once per frame, then
// colours it from the matching input. The bound parameters land in one settings struct that the
// layout, the tile rules and the variances all read, so frameBegin has to rebuild the layout
// before any lookup in a new frame. Colour and bump go through the same classification and
// therefore agree on where the edges lie. The colour range repeats the colour arithmetic on
// intervals, so a change to one needs the same change in the other.
class TexTiles : public MappedTexture {
public:
    explicit TexTiles(QuilPluginDesc* desc) : MappedTexture(desc, 4) {
        QuilParameterList* list = getParameterList();
        list->setParamCache("color_mortar", &colorMortar);
        list->setParamCache("color_tiles", &colorTiles);
        list->setParamCache("horizontal_count", &s.hCount);
        list->setParamCache("vertical_count", &s.vCount);
        list->setParamCache("horizontal_gap", &s.hGap);
        list->setParamCache("vertical_gap", &s.vGap);
        list->setParamCache("color_variance", &s.colorVariance);
        list->setParamCache("fade_variance", &s.fadeVariance);
        list->setParamCache("line_shift", &s.lineShift);
        list->setParamCache("random_shift", &s.randomShift);
        list->setParamCache("edge_roughness", &s.edgeRoughness);
        list->setParamCache("pattern_type", &s.patternType);
        list->setParamCache("holes", &s.holes);
        list->setParamCache("random_seed", &s.randomSeed);
        list->setParamCache("row_modify", &s.rowModify);
        list->setParamCache("column_modify", &s.columnModify);
        list->setParamCache("per_row", &s.perRow);
        list->setParamCache("per_column", &s.perColumn);
        list->setParamCache("row_change", &s.rowChange);
        list->setParamCache("column_change", &s.columnChange);
    }

    void frameBegin(QuilRenderer* renderer) override {
        MappedTexture::frameBegin(renderer);
        varianceNoise = NoiseParams();
        // Ties the roughness noise to the coarser tile count, so the frequency follows the tiling:
        // counts of 4 and 8 give 8.
        roughnessNoise.frequency1 = 2.0f * min2(s.hCount, s.vCount);
        // A non-zero result is the number of cells asked for when that exceeded the limit; the
        // warning reports it, provided each link to the progress object exists.
        const int64_t asked = layout.build(s);
        if (asked && renderer && renderer->getSequenceData() && renderer->getSequenceData()->progress)
            renderer->getSequenceData()->progress->warning("[TexTiles] %lld tile cells limited to %lld.\n",
                                                           (long long)asked, (long long)TileLayout::maxCells);
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override;
    AColor getColorAtUVWFiltered(QuilContext& rc, const Vector& uvw, const Vector&) override {
        return getColorAtUVW(rc, uvw);
    }
    void getColorRange(AColor& min, AColor& max) override;
    Vector getBumpGradientUVW(QuilContext& rc, const Vector& uvw, const Vector& d) override;

private:
    // Passes the same noise tables, roughness settings and tile settings for every lookup, so
    // callers differ only in the point, the rules and the strict flag.
    TileHit classify(const Vector& p, const TileRules& rules, bool strict) {
        return layout.classify(getNoise(), roughnessNoise, s, rules, p, strict);
    }
    float varianceAt(const TileHit& hit);

    NoiseParams roughnessNoise;
    NoiseParams varianceNoise;
    TextureInterface* colorMortar = nullptr;
    TextureInterface* colorTiles = nullptr;
    TileSettings s;
    TileLayout layout;
};

// The per-tile noise: one value for the cell, the same for both variances.
float TexTiles::varianceAt(const TileHit& hit) {
    const PerlinNoise* tables = getNoise();
    // Zero noise makes both variance factors 1, so the tile colour stays as it is.
    if (!tables) return 0.0f;
    // Adding 1 to the row keeps row 0 from cancelling the column, which would give that whole row
    // one value. Row 0, column 2 with a count of 4, no gap and seed 0 gives 6.5.
    const float S = (float(hit.row) + 1.0f) * (s.hCount + s.hGap * 0.01f + float(hit.col)) + 0.5f + float(s.randomSeed);
    return float(tables->noise(varianceNoise, S, 0.0, 0.0));
}

AColor TexTiles::getColorAtUVW(QuilContext& rc, const Vector& uvw) {
    const TileHit hit = classify(uvw, TileRules::of(s), true);
    // Cells without pattern are transparent black, and neither input is evaluated for them.
    if (hit.kind == TileHit::NoPattern) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
    if (hit.kind == TileHit::Mortar) return colorOr(colorMortar, rc, opaqueBlack());
    AColor c = colorOr(colorTiles, rc, opaqueWhite());
    const float n = varianceAt(hit);
    // This factor scales alpha too, while the fade below scales only the colour. For n = 0.5,
    // variance 0.2 and fade 0.4, the colour is multiplied by 1.1 and 1.2, 1.32 in all, and alpha
    // by 1.1.
    c = c * (1.0f + n * s.colorVariance);
    c.color = c.color * (1.0f + n * s.fadeVariance);
    // Alpha is left out of the clamp and can exceed 1; getColorRange makes the same distinction.
    for (int i = 0; i < 3; ++i) c.color[i] = c.color[i] > 1.0f ? 1.0f : max2(c.color[i], 0.0f);
    return c;
}

// The extremes of (1 + n a)(1 + n b) for a noise n in [-1, 1]: the ends and, when inside, the
// vertex of the parabola.
void varianceFactors(float a, float b, float& lo, float& hi) {
    auto at = [a, b](float n) { return (1.0f + n * a) * (1.0f + n * b); };
    lo = min2(at(-1.0f), at(1.0f));
    hi = max2(at(-1.0f), at(1.0f));
    // With either variance zero the product is a straight line, so the ends suffice and the
    // division below would be by zero.
    if (a * b != 0.0f) {
        // The zero of the derivative a + b + 2abn. For a = 1 and b = -1 it lies at n = 0, where
        // the product is 1 while both ends give 0, so the ends alone would miss the maximum.
        const float vertex = -(a + b) / (2.0f * a * b);
        if (vertex > -1.0f && vertex < 1.0f) {
            lo = min2(lo, at(vertex));
            hi = max2(hi, at(vertex));
        }
    }
}

// The union of the mortar and the tile ranges, the tile range widened by the variances (and its
// colour clamped as the colour is); transparent black joins when a change value can leave cells
// without pattern.
void TexTiles::getColorRange(AColor& min, AColor& max) {
    AColor mortarLo, mortarHi, tileLo, tileHi;
    boundsOr(colorMortar, mortarLo, mortarHi, opaqueBlack());
    boundsOr(colorTiles, tileLo, tileHi, opaqueWhite());
    float fLo, fHi, aLo, aHi;
    varianceFactors(s.colorVariance, s.fadeVariance, fLo, fHi);
    // Fade is passed as 0 because it does not touch alpha.
    varianceFactors(s.colorVariance, 0.0f, aLo, aHi);
    for (int i = 0; i < 4; ++i) {
        const float lo = channel(tileLo, i), hi = channel(tileHi, i);
        const float a = i < 3 ? fLo : aLo, b = i < 3 ? fHi : aHi;
        // A variance above 1 can make a factor negative and reverse the interval, hence all four
        // products. Tiles from 0.2 to 0.6 with factors -0.5 to 1.5 give -0.3 to 0.9, clamped to 0
        // to 0.9 for colour.
        float tlo = min4(lo * a, lo * b, hi * a, hi * b), thi = max4(lo * a, lo * b, hi * a, hi * b);
        if (i < 3) tlo = clamp01(tlo), thi = clamp01(thi);
        channel(min, i) = min2(channel(mortarLo, i), tlo);
        channel(max, i) = max2(channel(mortarHi, i), thi);
    }
    const TileRules rules = TileRules::of(s);
    if ((rules.rowModify && rules.rowChange < 0.000001f) || (rules.columnModify && rules.columnChange < 0.000001f)) {
        for (int i = 0; i < 4; ++i) {
            channel(min, i) = min2(channel(min, i), 0.0f);
            channel(max, i) = max2(channel(max, i), 0.0f);
        }
    }
}

// The tile/mortar step across the footprint, weighted by the brightness of the tiles over the
// mortar, plus the bump of the texture under the point.
Vector TexTiles::getBumpGradientUVW(QuilContext& rc, const Vector& uvw, const Vector& d) {
    // Resolved once, so that all three lookups below use the same rules.
    const TileRules rules = TileRules::of(s);
    const TileHit h0 = classify(uvw, rules, true);
    if (h0.kind == TileHit::NoPattern) return Vector();
    // The kind is used as a number: the blend at the end needs mortar to be 0 and a tile to be 1,
    // so the enum values must not be reordered.
    const float t0 = float(h0.kind);
    const float t1 = float(classify(Vector(uvw.x + d.x, uvw.y, uvw.z), rules, false).kind);
    const float t2 = float(classify(Vector(uvw.x, uvw.y + d.y, uvw.z), rules, false).kind);
    float gu = t1 - t0, gv = t2 - t0;
    // Turns the step into a slope: going from mortar to tile over 0.01 gives 100. A zero offset
    // skips the division.
    if (d.x != 0.0f) gu = gu / d.x;
    if (d.y != 0.0f) gv = gv / d.y;
    const float im = colorMortar ? intensity(colorMortar->getTexColor(rc)) : 0.0f;
    const Vector bm = bumpOf(colorMortar, rc);
    const float it = colorTiles ? intensity(colorTiles->getTexColor(rc)) : 0.0f;
    const Vector bt = bumpOf(colorTiles, rc);
    // The last terms select the mortar bump for t0 = 0 and the tile bump for t0 = 1. A slope of
    // 100 with tile intensity 0.8 and mortar 0.3 adds -0.5. The step has no z part because only u
    // and v are probed.
    return Vector(-0.01f * gu * (it - im) + bm.x + t0 * (bt.x - bm.x),
                  -0.01f * gv * (it - im) + bm.y + t0 * (bt.y - bm.y), bm.z + t0 * (bt.z - bm.z));
}

}  // namespace

// The names must stay equal to those bound in the TexTiles constructor, where all but the two
// textures go into the shared settings.
TexTilesDesc::TexTilesDesc() : MaxPluginDesc(200809051, "TexTiles", MaxInterfaceSet::ColorTexture), params(0) {
    params.addParamTexture("color_mortar", AColor(0.7f, 0.7f, 0.7f, 1.0f), PARAM_SINGLE, "Mortar color");
    params.addParamTexture("color_tiles", AColor(0.6f, 0.5f, 0.4f, 1.0f), PARAM_SINGLE, "Tiles color");
    params.addParamFloat("horizontal_count", 1.0f, PARAM_SINGLE, "Tiles horizontal count");
    params.addParamFloat("vertical_count", 1.0f, PARAM_SINGLE, "Tiles vertical count");
    params.addParamFloat("color_variance", 0.0f, PARAM_SINGLE, "Color variance");
    params.addParamFloat("horizontal_gap", 0.0f, PARAM_SINGLE, "Horizontal gap between tiles");
    params.addParamFloat("vertical_gap", 0.0f, PARAM_SINGLE, "Vertical gap between tiles");
    params.addParamInt("pattern_type", 0, PARAM_SINGLE,
                       "Tiles pattern: 0-Custom Tiles, 1-Running Bond, 2-Common Flemish Bond, 3-English Bond, "
                       "4-1/2 Running Bond, 5-Stack Bond, 6-Fine Running Bond, 7-Fine Stack Bond");
    params.addParamFloat("line_shift", 0.5f, PARAM_SINGLE, "Line shift");
    params.addParamFloat("random_shift", 0.0f, PARAM_SINGLE, "Random shift");
    params.addParamFloat("edge_roughness", 0.0f, PARAM_SINGLE, "Edge roughness");
    params.addParamInt("holes", 0, PARAM_SINGLE, "Holes");
    params.addParamInt("random_seed", 0, PARAM_SINGLE, "Random seed");
    params.addParamFloat("fade_variance", 0.0f, PARAM_SINGLE, "Fade variance");
    params.addParamInt("row_modify", 0, PARAM_SINGLE, "if 1 - custom row parameters");
    params.addParamInt("column_modify", 0, PARAM_SINGLE, "if 1 - custom column parameters");
    params.addParamInt("per_row", 1, PARAM_SINGLE, "every per_row row is modified by corresponding change value");
    // A value below 0.000001, here or in column_change, makes getColorRange include transparent
    // black when the matching modify switch is in force.
    params.addParamFloat("row_change", 1.0f, PARAM_SINGLE,
                         "row change value modifying the number of tiles in affected rows");
    params.addParamInt("per_column", 1, PARAM_SINGLE,
                       "every per_column column is modified by corresponding change value");
    params.addParamFloat("column_change", 1.0f, PARAM_SINGLE,
                         "column change value modifying the number of tiles in affected columns");
    publish(params);
}

// Every call creates a separate instance with its own settings and layout; the descriptor keeps no
// pointer to it.
Plugin* TexTilesDesc::newPlugin(PluginBase*) { return new TexTiles(this); }
