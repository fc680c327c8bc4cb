/*
 * Measures how far a point strays from a chord in pixels of the image, and maps trim parameter
 * points onto the surface. Both measuring calls run through chordScale, which finds the size of a
 * pixel at the chord's midpoint, and pixelError, which divides the deviation by it. Neither writes
 * to shared state.
 */
#include "geometry/nurbs/tessellation/FlatnessEvaluators.h"

#include <cmath>

#include "geometry/nurbs/eval/SurfaceEvaluator.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

double boundedFlatnessError(double error) {
    return std::isfinite(error) ? error : kUnboundedFlatnessError;
}

namespace {

// The chord's midpoint and the size of one pixel at its distance from the camera (scale), which
// every point measured against the chord shares.
struct ChordScale {
    float mx, my, mz;
    double scale;
};

ChordScale chordScale(const QuilFrameData& frameData, const Vector& a, const Vector& b) {
    const float mx = (a.x + b.x) * 0.5f, my = (a.y + b.y) * 0.5f, mz = (a.z + b.z) * 0.5f;
    const TracePoint& camera = frameData.cameraPos;
    const double dx = double(mx) - camera.x, dy = double(my) - camera.y, dz = double(mz) - camera.z;
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float width = frameData.imgWidth < 1 ? 1.0f : float(frameData.imgWidth);
    // The angle of one pixel as a slope: fov 0.8 over 1024 pixels gives about 0.00078, so 3 units
    // away a pixel measures about 0.0023.
    const float pixelSize = std::tan(frameData.fov / width);
    return {mx, my, mz, distance * double(pixelSize)};
}

double pixelError(const ChordScale& chord, const Vector& c) {
    const float ex = c.x - chord.mx, ey = c.y - chord.my, ez = c.z - chord.mz;
    const float deviation = std::sqrt(ex * ex + ey * ey + ez * ez);
    // Negated so that a NaN scale takes this branch too, like a distance of 0.
    if (!(chord.scale > 0.0))
        return kUnboundedFlatnessError;
    return boundedFlatnessError(double(deviation) / chord.scale);
}

}  // namespace

double ProjectedPixelLengthEvaluator::flatnessError(const Vector& a, const Vector& b, const Vector& c) {
    return pixelError(chordScale(frameData, a, b), c);
}

void ProjectedPixelLengthEvaluator::flatnessErrors(const Vector& a, const Vector& b, const Vector& c, const Vector& d,
                                                   double& errorC, double& errorD) {
    const ChordScale chord = chordScale(frameData, a, b);
    errorC = pixelError(chord, c);
    errorD = pixelError(chord, d);
}

void TrimsFlatnessEvaluator::surfacePoint(Vector& out, const Vector& p) {
    // A trim point holds v in x and u in y, both multiplied by z.
    const double u = double(p.y / p.z);
    const double v = double(p.x / p.z);
    HomogeneousPoint h;
    evaluator.evalPoint(h, u, v);
    projectHomogeneousIfWeighted(h, out);
}

}  // namespace QUtils
