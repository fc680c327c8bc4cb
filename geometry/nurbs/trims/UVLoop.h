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

// A box of the plane: x from left to right, y from bottom to top.
struct UVBox {
    double left, right, bottom, top;
    bool holds(const UVPoint& p) const { return left <= p.x && p.x <= right && bottom <= p.y && p.y <= top; }
    bool meets(const UVBox& o) const { return left <= o.right && o.left <= right && bottom <= o.top && o.bottom <= top; }
    bool surrounds(const UVBox& o) const { return left < o.left && o.right < right && bottom < o.bottom && o.top < top; }
    bool encloses(const UVBox& o) const { return left <= o.left && o.right <= right && bottom <= o.bottom && o.top <= top; }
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
