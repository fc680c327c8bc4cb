// Closed loops of the surface's parameter plane and the callback that receives triangles of it.
// A point is (x, y) = (v, u); a loop's last point joins its first, which is not repeated.
// Trim loops are kept clockwise (negative doubled signed area).
#pragma once

#include <cstddef>
#include <vector>

namespace QUtils {

struct UVPoint {
    double x;
    double y;
};

typedef std::vector<UVPoint> UVLoop;
typedef std::vector<UVLoop> UVLoopList;

// The surface's parameter domain in the plane: x (v) from xmin to xmax, y (u) from ymin to ymax.
struct UVDomain {
    double xmin, ymin, xmax, ymax;
};

// The one absolute tolerance of the trim geometry: a value counts as zero when
// -kTrimEpsilon < value < kTrimEpsilon.
constexpr double kTrimEpsilon = 1e-12;

// Receiver of triangles in the parameter plane. Each argument points to two doubles (v, u) in
// the caller's storage, valid only during the call; the receiver copies what it keeps.
class TriCallback {
public:
    virtual void addTriangle(const double* c0, const double* c1, const double* c2);
    virtual ~TriCallback();
};

}  // namespace QUtils
