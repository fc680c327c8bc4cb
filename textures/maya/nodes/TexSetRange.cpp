#include "textures/maya/nodes/TexSetRange.h"

#include "textures/maya/nodes/MayaNodeSupport.h"

namespace QUtils {

namespace {

// An empty old range is widened by 1e6 so that the divisor never is 0.
void widenEqualEnds(float x, float& y) {
    if (x == y) y += 1000000.0f;
}

float mapped(float v, float a, float b, float c, float d) {
    widenEqualEnds(a, b);
    return c + (v - a) / (b - a) * (d - c);
}

}  // namespace

TexSetRangeParams::TexSetRangeParams() {
    addParamTexture("value");
    addParamTexture("oldMin");
    addParamTexture("oldMax");
    addParamTexture("newMin");
    addParamTexture("newMax");
    addOutputParamTexture("color");
}

TexSetRange::TexSetRange(QuilPluginDesc* desc) : QuilTexture(desc) {
    QuilParameterList* params = getParameterList();
    params->setParamCache("value", &value);
    params->setParamCache("oldMin", &oldMin);
    params->setParamCache("oldMax", &oldMax);
    params->setParamCache("newMin", &newMin);
    params->setParamCache("newMax", &newMax);
    params->setOutputParamCache("color", static_cast<TextureInterface*>(this));
}

AColor TexSetRange::getTexColor(QuilContext& rc) {
    const Color v = colorOr(value, rc, mayanodes::transparentBlack).color;
    const Color a = colorOr(oldMin, rc, mayanodes::transparentBlack).color;
    const Color b = colorOr(oldMax, rc, mayanodes::transparentBlack).color;
    const Color c = colorOr(newMin, rc, mayanodes::transparentBlack).color;
    const Color d = colorOr(newMax, rc, mayanodes::transparentBlack).color;
    AColor result(0.0f, 0.0f, 0.0f, 1.0f);
    for (int i = 0; i < 3; ++i) result.color[i] = mapped(v[i], a[i], b[i], c[i], d[i]);
    return result;
}

void TexSetRange::getTexColorBounds(AColor& min, AColor& max) {
    AColor v[2], a[2], b[2], c[2], d[2];
    mayanodes::colorRangeOr(value, mayanodes::transparentBlack, v[0], v[1]);
    mayanodes::colorRangeOr(oldMin, mayanodes::transparentBlack, a[0], a[1]);
    mayanodes::colorRangeOr(oldMax, mayanodes::transparentBlack, b[0], b[1]);
    mayanodes::colorRangeOr(newMin, mayanodes::transparentBlack, c[0], c[1]);
    mayanodes::colorRangeOr(newMax, mayanodes::transparentBlack, d[0], d[1]);
    for (int i = 0; i < 3; ++i) {
        float aLo = a[0].color[i], aHi = a[1].color[i], bLo = b[0].color[i], bHi = b[1].color[i];
        widenEqualEnds(aHi, bHi);
        widenEqualEnds(aLo, bHi);
        widenEqualEnds(aHi, bLo);
        widenEqualEnds(aLo, bLo);
        const float as[2] = {aLo, aHi}, bs[2] = {bLo, bHi};
        // The least low end starts from 1e18, the greatest high end from -1e18. Where the old
        // range's ends are too large for the 1e6 widening to part them, a corner divides by 0:
        // one past the float range saturates, one that is no number bounds nothing.
        mayanodes::Extent lows, highs;
        lows.take(mayanodes::unbounded);
        highs.take(-mayanodes::unbounded);
        for (int corner = 0; corner < 64; ++corner) {
            const float q = (v[corner & 1].color[i] - as[(corner >> 1) & 1]) /
                            (bs[(corner >> 2) & 1] - as[(corner >> 3) & 1]);
            const float product = q * (d[(corner >> 4) & 1].color[i] - c[(corner >> 5) & 1].color[i]);
            lows.take(c[0].color[i] + product);
            highs.take(c[1].color[i] + product);
        }
        min.color[i] = lows.least();
        max.color[i] = highs.greatest();
    }
    min.alpha = max.alpha = 1.0f;
}

}  // namespace QUtils
