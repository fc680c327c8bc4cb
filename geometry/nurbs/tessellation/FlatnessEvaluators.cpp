#include "geometry/nurbs/tessellation/FlatnessEvaluators.h"

#include <cmath>

#include "geometry/nurbs/eval/SurfaceEvaluator.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

double boundedFlatnessError(double error) {
    return std::isfinite(error) ? error : kUnboundedFlatnessError;
}

double ProjectedPixelLengthEvaluator::flatnessError(const Vector& a, const Vector& b, const Vector& c) {
    const float mx = (a.x + b.x) * 0.5f, my = (a.y + b.y) * 0.5f, mz = (a.z + b.z) * 0.5f;
    const TracePoint& camera = frameData.cameraPos;
    const double dx = double(mx) - camera.x, dy = double(my) - camera.y, dz = double(mz) - camera.z;
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float width = frameData.imgWidth < 1 ? 1.0f : float(frameData.imgWidth);
    const float pixelSize = std::tan(frameData.fov / width);
    const float ex = c.x - mx, ey = c.y - my, ez = c.z - mz;
    const float deviation = std::sqrt(ex * ex + ey * ey + ez * ez);
    const double scale = distance * double(pixelSize);
    if (!(scale > 0.0))
        return kUnboundedFlatnessError;
    return boundedFlatnessError(double(deviation) / scale);
}

void TrimsFlatnessEvaluator::surfacePoint(Vector& out, const Vector& p) {
    const double u = double(p.y / p.z);
    const double v = double(p.x / p.z);
    HomogeneousPoint h;
    evaluator.evalPoint(h, u, v);
    projectHomogeneousIfWeighted(h, out);
}

}  // namespace QUtils
