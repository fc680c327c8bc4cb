// TexXSIFlagstone: irregular stones, the cells of the nearest jittered feature point, each one
// random mix of two colours, separated by mortar lines.
#include <cmath>
#include <cstdint>

#include "textures/single/common/CellHash.h"
#include "textures/single/common/ColorInputs.h"
#include "textures/xsi/XsiCells.h"
#include "textures/xsi/XsiDescriptors.h"
#include "textures/xsi/XsiPatternTexture.h"

using namespace QUtils;

namespace {

const AColor flagstoneColor2(1.0f, 1.0f, 1.0f, 1.0f), flagstoneColor1(0.0f, 0.0f, 0.0f, 1.0f);

constexpr float cellSize = 0.11f;

float distance2(const XsiPoint& a, const XsiPoint& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

bool samePoint(const XsiPoint& a, const XsiPoint& b) { return a.x == b.x && a.y == b.y; }

// Whether the search may stop before entry i + 1: after the last entry, or when the distance
// it tracks is not above the next entry's bound.
bool searchDone(int i, double tracked) {
    return i + 1 == xsiCellNeighbourCount || !(tracked > xsiCellNeighbourOrder[i + 1].m);
}

// The nearest feature point; of equally near points the later one in search order.
XsiPoint nearestFeature(const XsiPoint& p, int32_t ix, int32_t iy) {
    double best = 1e10;
    XsiPoint nearest{0.0f, 0.0f};
    for (int i = 0; i < xsiCellNeighbourCount; ++i) {
        const XsiPoint f = xsiCellFeaturePoint(ix + xsiCellNeighbourOrder[i].dx, iy + xsiCellNeighbourOrder[i].dy);
        const double d = distance2(f, p);
        if (best >= d) {
            nearest = f;
            best = d;
        }
        if (searchDone(i, best)) break;
    }
    return nearest;
}

// Whether p, in the stone of feature point f, lies within the mortar band: nearer than
// 2 · mortar to the bisector between f and another searched feature point.
bool inMortar(const XsiPoint& p, const XsiPoint& f, int32_t ix, int32_t iy, float mortar) {
    bool mortared = false;
    double last = 1e10;
    for (int i = 0; i < xsiCellNeighbourCount; ++i) {
        const XsiPoint q = xsiCellFeaturePoint(ix + xsiCellNeighbourOrder[i].dx, iy + xsiCellNeighbourOrder[i].dy);
        if (!samePoint(q, f)) {
            const float ex = q.x - f.x, ey = q.y - f.y;
            const float e = std::sqrt(ex * ex + ey * ey);
            const float t = float((double(ex) * (p.x - f.x) + double(ey) * (p.y - f.y)) / e);
            if (t > 0.5f * e - 2.0f * mortar) mortared = true;
            last = distance2(q, p);
        }
        if (searchDone(i, last)) break;
    }
    return mortared;
}

// A 32-bit integer from a truncated float, as unsigned: values at or above 2^31 wrap.
int32_t truncatedWord(float v) { return int32_t(uint32_t(int64_t(v))); }

// The stone's random mix in [0, 1), from its feature point.
float stoneValue(const XsiPoint& f) {
    return float(CellHash::unit(CellHash::seed(truncatedWord(f.x * 200.0f), truncatedWord(f.y * 300.0f), 0)));
}

}  // namespace

class texFlagstone : public XsiPatternTexture {
public:
    explicit texFlagstone(QuilPluginDesc* desc) : XsiPatternTexture(desc, 0) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("color2", &color2);
        params->setParamCache("color1", &color1);
        params->setParamCache("mortar_width", &mortarWidth);
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override {
        const AColor a = colorOr(color2, rc, flagstoneColor2);
        const AColor b = colorOr(color1, rc, flagstoneColor1);
        const XsiPoint p = xsiCellCoordinates(uvw.x, uvw.y, cellSize);
        const int32_t ix = xsiCellIndex(p.x), iy = xsiCellIndex(p.y);
        const XsiPoint f = nearestFeature(p, ix, iy);
        if (inMortar(p, f, ix, iy, mortarWidth)) return b;
        const float g = stoneValue(f);
        return a * g + b * (1.0f - g);
    }

    void getColorRange(AColor& min, AColor& max) override {
        ColorRange range;
        range.includeInput(color2, flagstoneColor2);
        range.includeInput(color1, flagstoneColor1);
        range.get(min, max);
    }

private:
    TextureInterface* color2 = nullptr;
    TextureInterface* color1 = nullptr;
    float mortarWidth = 0.05f;
};

texFlagstoneDesc::texFlagstoneDesc() : XsiPluginDesc(2008053001, "TexXSIFlagstone", 0), params(0) {
    params.addParamTexture("color2");
    params.addParamTexture("color1");
    params.addParamFloat("mortar_width", 0.05f);
    publish(params);
}

Plugin* texFlagstoneDesc::newPlugin(PluginBase*) { return new texFlagstone(this); }
