/*
 * Answers for the light's visible triangles: which corners a triangle has at a given time, and
 * which texture coordinates a hit on it gets. Both draw on the light's current frame state through
 * the back pointer, so the light must outlive this object and have its frame prepared first.
 */
#include "lights/area/rectangle/RectangleLightGeomGen.h"

#include <algorithm>

#include "lights/area/rectangle/RectangleLight.h"

namespace QUtils {

RectangleLightGeomGen::RectangleLightGeomGen(RectangleLight* light) : AreaLightGeomGen(light), light(light) {}

PluginInterface* RectangleLightGeomGen::getInterface(InterfaceID id) {
    if (id == ShadeIDs::MappedSurface)
        return static_cast<MappedSurface*>(this);
    return AreaLightGeomGen::getInterface(id);
}

// The low bit of index picks the half of the rectangle and the rest picks the motion segment, so
// index 3 is the second half of segment 1.
void RectangleLightGeomGen::triangleAt(int index, double t, Vector corners[3]) const {
    const int second = index & 1;
    const int n = light->keyframeCount();
    auto pick = [second](const RectFrame& f, Vector out[3]) {
        out[0] = f.corners[0];
        out[1] = f.corners[second ? 2 : 1];
        out[2] = f.corners[second ? 3 : 2];
    };
    if (n < 2) {
        pick(light->staticFrame(), corners);
        return;
    }
    // Segment i spans the times i / (n - 1) to (i + 1) / (n - 1).
    const int i = std::min(n - 2, std::max(0, index / 2));
    const double t0 = double(i) / double(n - 1), t1 = double(i + 1) / double(n - 1);
    // With three keyframes, segment 1 covers 0.5 to 1, and t = 0.75 gives a weight of 0.5.
    const float w = float((t - t0) / (t1 - t0));
    Vector a[3], b[3];
    pick(light->keyframe(i), a);
    pick(light->keyframe(i + 1), b);
    for (int k = 0; k < 3; ++k)
        corners[k] = a[k] * (1.0f - w) + b[k] * w;
}

Vector RectangleLightGeomGen::getUVW(const QuilContext& rc, int) {
    Vector facing;
    const RectFrame f = light->frameAt(rc.motionTime, facing);
    float u, v;
    f.toUV(rc.shadePoint, u, v);
    return Vector(1.0f - u, v, 0.0f);
}

Transform RectangleLightGeomGen::getUVWTransform(const QuilContext& rc, int channel) {
    Vector facing;
    const RectFrame f = light->frameAt(rc.motionTime, facing);
    Matrix m = f.inverse.m;
    // Dividing by the full width and height turns local distances into fractions of the rectangle;
    // checkArea() rules out zero sizes.
    const float su = 0.5f / f.u, sv = 0.5f / f.v;
    for (Vector& column : m.f) {
        column.x *= su;
        column.y *= sv;
    }
    return Transform(m, getUVW(rc, channel));
}

}  // namespace QUtils
