// TexGrid: lines of a line colour on a fill colour, one cell per unit of u and v. The filtered
// colour integrates the cell coverage exactly over the box footprint, so distant grids do not
// alias.
#include <algorithm>
#include <cmath>

#include "framework/texture/MappedTexture.h"
#include "textures/single/common/ColorInputs.h"
#include "textures/single/common/OneTextureFlags.h"
#include "textures/single/common/OneTextureLibrary.h"

using namespace QUtils;

namespace {

// Registers two colour inputs and two line widths, and shades a grid from them. Both lookups first
// work out how much of the point or footprint is cell interior, then blend mixes the two colours
// by that coverage. The point lookup gives 0 or 1, while the filtered one takes differences of
// axisIntegral and falls back to the point test for tiny footprints. frameBegin has to run first,
// since it derives the half widths that both use.
class TexGridParams : public MappedTextureParams {
public:
    TexGridParams() : MappedTextureParams(OneTextureLibraries::Grid.registration) {
        addParamTexture("line_color");
        addParamTexture("fill_color");
        addParamFloat("u_width", 0.1f);
        addParamFloat("v_width", 0.1f);
    }
};

const AColor lineFallback(1.0f, 1.0f, 1.0f, 1.0f), fillFallback(0.0f, 0.0f, 0.0f, 1.0f);

// Fractional part in [0, 1) for negative values too.
float cellFraction(float x) {
    // trunc rounds towards zero, so a negative x leaves a negative remainder: -0.02 stays -0.02
    // and becomes 0.98 after the shift.
    const float f = x - std::trunc(x);
    return f < 0.0f ? f + 1.0f : f;
}

// Integral of the cell-interior indicator along one axis from 0 to x, in double precision.
double axisIntegral(double x, double width, double half) {
    // floor keeps the integral continuous below zero: for width 0.1, x = -0.5 gives whole -1 and f
    // 0.5, so -0.9 + 0.45 = -0.45.
    const double whole = std::floor(x), f = x - whole;
    double partial = 0.0;
    // Each cell has half a line at both ends. In the last half the whole interior has been passed,
    // in the first half none of it.
    if (f > 1.0 - half) partial = 1.0 - width;
    else if (f >= half) partial = f - half;
    return whole * (1.0 - width) + partial;
}

}  // namespace

class TexGrid : public MappedTexture {
public:
    explicit TexGrid(QuilPluginDesc* desc) : MappedTexture(desc, OneTextureLibraries::Grid.binding) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("line_color", &lineColor);
        params->setParamCache("fill_color", &fillColor);
        params->setParamCache("u_width", &uWidth);
        params->setParamCache("v_width", &vWidth);
    }

    void frameBegin(QuilRenderer* renderer) override {
        // The base call comes first because it refreshes the cached widths that the halves are
        // taken from.
        MappedTexture::frameBegin(renderer);
        halfU = 0.5f * uWidth;
        halfV = 0.5f * vWidth;
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override { return blend(rc, coverage(uvw)); }

    AColor getColorAtUVWFiltered(QuilContext& rc, const Vector& uvw, const Vector& duvw) override {
        return blend(rc, filteredCoverage(uvw, duvw.x, duvw.y));
    }

    void getColorRange(AColor& min, AColor& max) override {
        ColorRange range;
        range.includeInput(lineColor, lineFallback);
        range.includeInput(fillColor, fillFallback);
        range.get(min, max);
    }

    Vector getBumpGradientUVW(QuilContext& rc, const Vector& uvw, const Vector& duvw) override {
        return computeBumpGradient(rc, uvw, duvw);
    }

private:
    float coverage(const Vector& uvw) const {
        const float a = cellFraction(uvw.x), b = cellFraction(uvw.y);
        // Both bounds are inclusive, so a point exactly at the half width is cell. With a width
        // above 1 the interval is empty and everything is line.
        return (halfU <= a && a <= 1.0f - halfU && halfV <= b && b <= 1.0f - halfV) ? 1.0f : 0.0f;
    }

    float filteredCoverage(const Vector& uvw, float du, float dv) const {
        // Avoids dividing by a vanishing area; one zero side is enough to get here.
        if (std::fabs(du * dv) < 1e-12f) return coverage(uvw);
        const float x0 = uvw.x - du / 2.0f, x1 = uvw.x + du / 2.0f;
        const float y0 = uvw.y - dv / 2.0f, y1 = uvw.y + dv / 2.0f;
        const double gx0 = axisIntegral(x0, uWidth, halfU), gx1 = axisIntegral(x1, uWidth, halfU);
        const double gy0 = axisIntegral(y0, vWidth, halfV), gy1 = axisIntegral(y1, vWidth, halfV);
        // The four corner terms are (gx1 - gx0) * (gy1 - gy0) multiplied out. For u from 0 to 0.2
        // and v from 0.4 to 0.6 that is 0.15 * 0.2 / 0.04 = 0.75. A negative du or dv flips the
        // sign above and below, so the result holds.
        const double c = (gx0 * gy0 - gx1 * gy0 - gx0 * gy1 + gx1 * gy1) / (double(du) * double(dv));
        return float(std::min(1.0, std::max(0.0, c)));
    }

    AColor blend(QuilContext& rc, float c) const {
        const AColor line = colorOr(lineColor, rc, lineFallback);
        const AColor fill = colorOr(fillColor, rc, fillFallback);
        // c is the share of cell, so the fill colour takes c and the line colour the rest, alpha
        // included.
        return fill * c + line * (1.0f - c);
    }

    TextureInterface* lineColor = nullptr;
    TextureInterface* fillColor = nullptr;
    float uWidth = 0.1f, vWidth = 0.1f;
    float halfU = 0.05f, halfV = 0.05f;
};

namespace {
TexGridParams texGridParams;
}

QUIL_ONE_TEXTURE_LIBRARY(TexGrid, 2005051303, "Grid Texture plugin for Quil", texGridParams,
                         {TextureInterfaceIDs::Texture})
