/*
 * Draws seeded hole flags and row shifts into two tables, then sorts points into tile, mortar or
 * no pattern against them. TileRules::of settles the row and column rules, build fills the tables,
 * and classify combines rules, tables and point. classify reads the key stride and the shifts that
 * build left behind, so build must have run with the same settings first. Both compute a cell's
 * key by the same wrapping formula, and a change to one must be made in the other.
 */
#include "maxcompat/textures/TileLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "maxcompat/textures/NoiseRandom.h"

using namespace QUtils;

int32_t truncToInt(float x) {
    // NaN is the one value unequal to itself. It and the range ends are caught first because
    // casting an out-of-range float to an integer is undefined.
    if (!(x == x)) return 0;
    if (x >= 2147483648.0f) return INT32_MAX;
    if (x <= -2147483648.0f) return INT32_MIN;
    return int32_t(x);
}

// Starts from the custom parameters and lets a preset overwrite them. A preset with both modify
// flags off leaves the periods and change values alone, since classify does not read them then.
// Pattern 2 keeps the caller's lineShift.
TileRules TileRules::of(const TileSettings& s) {
    TileRules r{s.lineShift, s.rowModify, s.columnModify, s.perRow, s.perColumn, s.rowChange, s.columnChange};
    auto bond = [&r](int rowModify, int perRow, int perColumn, float rowChange, float columnChange) {
        r.rowModify = r.columnModify = rowModify;
        if (!rowModify) return;
        r.perRow = perRow;
        r.perColumn = perColumn;
        r.rowChange = rowChange;
        r.columnChange = columnChange;
    };
    switch (s.patternType) {
        case 1: r.lineShift = 0.0f, bond(0, 0, 0, 0, 0); break;         // running bond
        case 2: bond(1, 2, 2, 0.5f, 1.0f); break;                        // common Flemish bond
        case 3: r.lineShift = 0.0f, bond(1, 2, 1, 0.5f, 1.0f); break;   // English bond
        case 4: r.lineShift = 0.25f, bond(0, 0, 0, 0, 0); break;        // 1/2 running bond
        case 5: r.lineShift = 0.5f, bond(0, 0, 0, 0, 0); break;         // stack bond
        case 6: r.lineShift = 0.0f, bond(1, 2, 1, 0.5f, 0.5f); break;   // fine running bond
        case 7: r.lineShift = 0.5f, bond(1, 2, 1, 0.5f, 0.5f); break;   // fine stack bond
        default: break;                                                  // custom tiles
    }
    return r;
}

int64_t TileLayout::build(const TileSettings& s) {
    NoiseRandom random{int64_t(s.randomSeed)};
    const float rowChange = s.rowChange > 0.000001f ? s.rowChange : 1.0f;
    const float columnChange = s.columnChange > 0.000001f ? s.columnChange : 1.0f;
    // For example, hCount 4, rowChange 0.5 and lineShift 0.5 give 8.5, so K is 8 and columns 0 to
    // 8 are drawn.
    K = truncToInt(s.hCount / rowChange + s.lineShift);
    R = truncToInt(s.vCount / columnChange);
    holes.clear();
    shifts.clear();
    if (R < 0) return 0;

    // Every cell's draw is made in order, the hole flags stored only for holes. The key of
    // column K of row j is the key of column 0 of row j + 1, whose draw is made and discarded.
    const int64_t columns = K >= 0 ? int64_t(K) + 1 : 0;
    const int64_t rows = int64_t(R) + 1;
    const int64_t perRow = std::max<int64_t>(columns, 1);
    int64_t rowsDrawn = rows, columnsDrawn = columns;
    int64_t asked = 0;
    // Comparing with the quotient tests the product against the cap. With K 4095 and R 2047, 2048
    // rows exceed 4194304 / 4096 = 1024, so 8388608 is reported and 1024 rows are drawn.
    if (rows > maxCells / perRow) {
        asked = rows * perRow;  // both at most 2^31: no overflow
        rowsDrawn = std::max<int64_t>(1, maxCells / perRow);
        columnsDrawn = std::min(columns, maxCells);
    }
    const float threshold = float(s.holes);
    // Without holes and without random shift no draw can change the layout.
    if (!(threshold > 0.0f) && s.randomShift == 0.0f) return asked;
    for (int64_t j = 0; j < rowsDrawn; ++j) {
        for (int64_t i = 0; i < columnsDrawn; ++i) {
            const float r = random.draw();
            // The draw above must still happen, or later cells would get other random numbers.
            // With K 3, row 0 covers keys 0 to 3 and row 1 adds 4 to 6.
            if (j > 0 && i == 0) continue;
            if (threshold > r * 100.0f) holes.push_back(int32_t(uint32_t(K) * uint32_t(j) + uint32_t(i)));
        }
        shifts.push_back(random.draw() * s.randomShift);
    }
    // isHole searches by bisection, which needs ascending keys.
    std::sort(holes.begin(), holes.end());
    holes.erase(std::unique(holes.begin(), holes.end()), holes.end());
    return asked;
}

bool TileLayout::isHole(int32_t key) const { return std::binary_search(holes.begin(), holes.end(), key); }

namespace {

// (x + 1) mod period = 0; a period of 0 never hits.
bool hits(int32_t x, int period) { return period != 0 && (int64_t(x) + 1) % period == 0; }

// Using floor keeps the result non-negative: -0.25 gives 0.75.
float fraction(float x) { return x - std::floor(x); }

// The joint is cut from both edges of a cell, so a share above one half is mirrored: 0.75 gives
// 0.25.
float bandWidth(float g) { return g <= 0.5f ? g : 1.0f - g; }

}  // namespace

TileHit TileLayout::classify(const PerlinNoise* tables, const NoiseParams& roughness, const TileSettings& s,
                             const TileRules& rules, const Vector& p, bool strict) const {
    // Absolute values mirror the pattern about zero, and the fractions repeat it in every unit
    // square.
    const float au = std::fabs(p.x), av = std::fabs(p.y);
    float fu = au - std::trunc(au), fv = av - std::trunc(av);
    if (tables) {
        const float x = 10.0f * fu, y = 10.0f * fv;
        // The two lookups differ only in the third coordinate, which gives u and v separate
        // displacements.
        const float nu = float(tables->noise(roughness, x, y, 0.0));
        const float nv = float(tables->noise(roughness, x, y, 10.0));
        fu = fu + nu * s.edgeRoughness / 1000.0f;
        fv = fv + nv * s.edgeRoughness / 1000.0f;
    }
    float hc = s.hCount + s.hGap / 100.0f, vc = s.vCount + s.vGap / 100.0f;
    float X = fu * hc, Y = fv * vc;
    // The rules are tested on the unscaled cell. With perRow 2, rows 1, 3 and 5 hit; if both rules
    // are on, row and column must both hit before either scales.
    const int32_t row0 = truncToInt(Y), col0 = truncToInt(X);
    const bool rowHit = rules.rowModify && hits(row0, rules.perRow);
    const bool colHit = rules.columnModify && hits(col0, rules.perColumn);
    if (rules.columnModify && colHit && (!rules.rowModify || rowHit)) {
        if (rules.columnChange < 0.000001f) {
            if (strict) return {TileHit::NoPattern, 0, 0};
        } else {
            vc = vc / rules.columnChange;
            Y = Y / rules.columnChange;
        }
    }
    if (rules.rowModify && rowHit && (!rules.columnModify || colHit)) {
        if (rules.rowChange < 0.000001f) {
            if (strict) return {TileHit::NoPattern, 0, 0};
        } else {
            // The count is scaled along with the coordinate because the joint width below is
            // derived from it. A rowChange of 0.5 doubles the tiles in the row.
            hc = hc / rules.rowChange;
            X = X / rules.rowChange;
        }
    }
    const int32_t row = truncToInt(Y);
    if (!shifts.empty()) {
        const int64_t n = int64_t(shifts.size());
        // Rows beyond the table reuse it cyclically, and the double modulo keeps the index
        // non-negative: row -1 of 3 reads entry 2.
        X = X + shifts[size_t(((row % n) + n) % n)];
    }
    // A lineShift of 0 offsets odd rows by half a tile; 0.5 offsets them by a whole one, so the
    // joints line up again.
    if (row & 1) X = X + 0.5f + rules.lineShift;
    const int32_t col = truncToInt(X);
    const bool hole = isHole(int32_t(uint32_t(K) * uint32_t(row) + uint32_t(col)));
    const float fx = fraction(X), fy = fraction(Y);
    const float ex = bandWidth(hc * s.hGap / 100.0f), ey = bandWidth(vc * s.vGap / 100.0f);
    const bool mortar = hole || fx < ex || fx > 1.0f - ex || fy < ey || fy > 1.0f - ey;
    return {mortar ? TileHit::Mortar : TileHit::Tile, row, col};
}
