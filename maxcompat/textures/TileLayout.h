// The brick and tile layout: per-frame tables (hole flags and row shifts drawn from the seeded
// generator) and the classification of a UVW point as tile, mortar or no pattern, which the
// colour and the bump of "TexTiles" share.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/texture/PerlinNoise.h"

// The tile parameters as bound for the frame.
struct TileSettings {
    float hCount = 1.0f, vCount = 1.0f;
    float hGap = 0.0f, vGap = 0.0f;
    float colorVariance = 0.0f, fadeVariance = 0.0f;
    float lineShift = 0.5f, randomShift = 0.0f;
    float edgeRoughness = 0.0f;
    int patternType = 0;
    int holes = 0;
    int randomSeed = 0;
    int rowModify = 0, columnModify = 0;
    int perRow = 1, perColumn = 1;
    float rowChange = 1.0f, columnChange = 1.0f;
};

// The row and column rules in force: a preset bond's values, or the parameters for custom tiles.
struct TileRules {
    float lineShift;
    int rowModify, columnModify;
    int perRow, perColumn;
    float rowChange, columnChange;

    static TileRules of(const TileSettings& s);
};

struct TileHit {
    enum Kind { NoPattern = -1, Mortar = 0, Tile = 1 };
    int kind;
    int row, col;  // the cell (tiles and mortar)
};

// A float converted to a 32-bit integer by dropping the fraction, saturating at the ends of the
// range; NaN gives 0.
int32_t truncToInt(float x);

class TileLayout {
public:
    // More cells than this are not drawn at frame begin (they hold no holes and no row shift).
    static constexpr int64_t maxCells = int64_t(1) << 22;

    // Rebuilds the key stride, the row count and both tables. Returns the number of cells the
    // settings ask for when that exceeds maxCells (the caller warns), else 0.
    int64_t build(const TileSettings& s);

    // Classifies p. With strict off, a change value too small to apply is skipped instead of
    // giving no pattern.
    TileHit classify(const QUtils::PerlinNoise* tables, const NoiseParams& roughness, const TileSettings& s,
                     const TileRules& rules, const QUtils::Vector& p, bool strict) const;

    bool isHole(int32_t key) const;
    int keyStride() const { return K; }
    int rowCount() const { return R; }
    const std::vector<int32_t>& holeKeys() const { return holes; }
    const std::vector<float>& rowShifts() const { return shifts; }

private:
    int K = 0, R = 0;
    std::vector<int32_t> holes;  // keys of the cells that are holes, ascending
    std::vector<float> shifts;   // per row index from 0
};
