// TexXSICell: the cells colour fading with the distance to the nearest jittered feature point
// (25 cells per uv unit) into the background colour.
#include <cmath>

#include "textures/single/common/ColorInputs.h"
#include "textures/xsi/XsiCells.h"
#include "textures/xsi/XsiDescriptors.h"
#include "textures/xsi/XsiPatternTexture.h"

using namespace QUtils;

namespace {
// Both getColorAtUVW and getColorRange read these constants, so the reported range keeps matching
// the colour drawn when an input falls back.
const AColor cellsFallback(1.0f, 1.0f, 1.0f, 1.0f), backgroundFallback(0.0f, 0.0f, 0.0f, 1.0f);
}

class texCell : public XsiPatternTexture {
public:
    explicit texCell(QuilPluginDesc* desc) : XsiPatternTexture(desc, 0) {
        QuilParameterList* params = getParameterList();
        // Without a parameter list nothing is bound: both inputs stay null and the fallbacks
        // apply.
        if (!params) return;
        params->setParamCache("cells_color_tex", &cells);
        params->setParamCache("background_color_tex", &background);
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override {
        const AColor c = colorOr(cells, rc, cellsFallback);
        const AColor b = colorOr(background, rc, backgroundFallback);
        // The cell size 0.04 is 1/25 of a uv unit. The result is a squared distance, so the square
        // root waits until the point is known to lie inside the fading disc.
        const float d2 = cellDistance2(uvw.x, uvw.y, 0.04f);
        // The negated test sends NaN to the background as well, and it keeps f within (0, 1]
        // below. A d2 of 0.25 gives f = 0.5, an even mix.
        if (!(d2 < 1.0f)) return b;
        const float f = 1.0f - std::sqrt(d2);
        return c * f + b * (1.0f - f);
    }

    void getColorRange(AColor& min, AColor& max) override {
        ColorRange range;
        range.includeInput(cells, cellsFallback);
        range.includeInput(background, backgroundFallback);
        range.get(min, max);
    }

private:
    TextureInterface* cells = nullptr;
    TextureInterface* background = nullptr;
};

texCellDesc::texCellDesc() : XsiPluginDesc(2008010300, "TexXSICell", 0), params(0) {
    params.addParamTexture("cells_color_tex");
    params.addParamTexture("background_color_tex");
    publish(params);
}

Plugin* texCellDesc::newPlugin(PluginBase*) { return new texCell(this); }
