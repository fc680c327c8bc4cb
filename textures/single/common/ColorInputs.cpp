/*
 * Blends a texture over a constant colour, and gathers the channel bounds of several inputs into
 * one range by repeated widening.
 */
#include "textures/single/common/ColorInputs.h"

#include <algorithm>

using namespace QUtils;

Color overlaidColor(const Color& base, TextureInterface* tex, float m, QuilContext& rc) {
    if (!tex || m < 1e-12f) return base;
    // The callee reads its weight from the shared context, so the old one is put back before
    // returning.
    const Color weight = rc.rayWeight;
    rc.rayWeight = weight * m;
    const AColor t = tex->getTexColor(rc);
    rc.rayWeight = weight;
    const float alpha = std::min(1.0f, std::max(0.0f, t.alpha));
    // With m = 0.5 and alpha 0.5, base counts 0.75 and the texture 0.5.
    return base * (1.0f - m * alpha) + t.color * m;
}

// Starts inside out, so the first include replaces both ends for values within 1e18.
ColorRange::ColorRange() : lo(1e18f, 1e18f, 1e18f, 1e18f), hi(-1e18f, -1e18f, -1e18f, -1e18f) {}

void ColorRange::include(const AColor& a, const AColor& b) {
    for (int c = 0; c < 3; ++c) {
        lo.color[c] = std::min(lo.color[c], a.color[c]);
        hi.color[c] = std::max(hi.color[c], b.color[c]);
    }
    lo.alpha = std::min(lo.alpha, a.alpha);
    hi.alpha = std::max(hi.alpha, b.alpha);
}

void ColorRange::includeInput(TextureInterface* tex, const AColor& fallback, float scale) {
    AColor a = fallback, b = fallback;
    if (tex) tex->getTexColorBounds(a, b);
    // Each scaled bound widens the range, so a negative scale cannot turn it inside out.
    include(a * scale, a * scale);
    include(b * scale, b * scale);
}

void ColorRange::get(AColor& min, AColor& max) const {
    min = lo;
    max = hi;
}
