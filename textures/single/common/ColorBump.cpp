/*
 * Estimates a bump gradient from four colour samples, one at the point and one moved along each
 * axis, whose intensity differences are divided by the steps.
 */
#include "textures/single/common/ColorBump.h"

#include "qutils/QuilContext.h"

using namespace QUtils;

namespace {

float intensityOf(const AColor& c) { return ((c.color.r + c.color.g) + c.color.b) / 3.0f; }

// A zero step leaves the difference as it is; any other value (NaN included) divides.
float slope(float difference, float step) { return step == 0.0f ? difference : difference / step; }

}  // namespace

Vector computeColorBump(MappedTexture& texture, QuilContext& rc, const Vector& point, const Vector& step) {
    const bool filtered = rc.isFilteringRequired() != 0;
    // The filtering choice is made once for all four samples, so that no difference mixes a
    // filtered with an unfiltered intensity.
    auto sample = [&](const Vector& p) {
        return intensityOf(filtered ? texture.getColorAtUVWFiltered(rc, p, step) : texture.getColorAtUVW(rc, p));
    };
    const float i0 = sample(point);
    const float iu = sample(Vector(point.x + step.x, point.y, point.z));
    const float iv = sample(Vector(point.x, point.y + step.y, point.z));
    const float iw = sample(Vector(point.x, point.y, point.z + step.z));
    return Vector(slope(iu - i0, step.x), slope(iv - i0, step.y), slope(iw - i0, step.z));
}
