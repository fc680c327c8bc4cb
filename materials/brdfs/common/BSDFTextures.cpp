/*
 * Blends a parameter's texture over its plain value by the multiplier m. Both functions share one
 * helper that scales the ray weight only while the texture is evaluated.
 */
#include "materials/brdfs/common/BSDFTextures.h"

#include <algorithm>

namespace QUtils {

namespace {

constexpr float minMultiplier = 1e-12f;

// Evaluates with the ray weight scaled by m, restoring it after.
template <class F>
auto weighted(QuilContext& sc, float m, F&& call) -> decltype(call()) {
    const Color kept = sc.rayWeight;
    sc.rayWeight = kept * m;
    auto value = call();
    sc.rayWeight = kept;
    return value;
}

}  // namespace

Color texturedColor(QuilContext& sc, TextureInterface* texture, float m, const Color& plain, bool clampBelow) {
    // Written as a negated comparison so that a NaN multiplier also gives the plain value.
    if (!texture || !(m >= minMultiplier)) return plain;
    const AColor t = weighted(sc, m, [&] { return texture->getTexColor(sc); });
    const Color c = clampBelow ? Color(std::max(t.color.r, 0.0f), std::max(t.color.g, 0.0f), std::max(t.color.b, 0.0f))
                               : t.color;
    const float alpha = std::min(1.0f, std::max(0.0f, t.alpha));
    // With m 0.5, texture 0.8 and plain 0.2, alpha 1 gives 0.4 + 0.1 = 0.5, while alpha 0 keeps
    // all of plain and gives 0.6.
    return c * m + plain * (1.0f - alpha * m);
}

float texturedFloat(QuilContext& sc, TextureFloatInterface* texture, float m, float plain) {
    if (!texture || !(m >= minMultiplier)) return plain;
    const float t = weighted(sc, m, [&] { return texture->getTexFloat(sc); });
    return std::max(t, 0.0f) * m + plain * (1.0f - m);
}

}  // namespace QUtils
