// "TexBezierCurve": a float texture remapped through a curve of cubic Bezier segments between
// control points, extended along the end tangents. Each frame prepares a table of curve samples
// over the input's range that the render threads fill on first use: every writer of an entry
// stores the same value, as one relaxed 32-bit atomic.
#include "maxcompat/textures/TexBezierCurve.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "framework/texture/QuilTexture.h"
#include "maxcompat/textures/TextureInputs.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilRenderer.h"

using namespace QUtils;
using namespace maxtex;

namespace {

// An entry below this is not computed yet; frame begin fills the table with notComputed.
constexpr float computedAbove = -1e17f;
constexpr float notComputed = -1e18f;
// A table of more entries would cost more memory than its lookups save.
constexpr long long maxTableSize = 1 << 20;

struct Point2 {
    float x, y;
};

// Point k of the curve: the point itself, then its left and right handles as offsets.
struct ControlPoint {
    Point2 p, left, right;
    int type;  // 0: handles ignored
};

class TexBezierCurve : public QuilTextureFloat {
public:
    explicit TexBezierCurve(QuilPluginDesc* desc) : QuilTextureFloat(desc) {
        QuilParameterList* list = getParameterList();
        list->setParamCache("input_float", &input);
        list->setParamCache("use_end_tangents", &useEndTangents);
        list->setParamCache("num_bezier_points", &numBezierPoints);
    }

    void frameBegin(QuilRenderer* renderer) override;
    void frameEnd(QuilRenderer*) override { table.reset(); }

    float getTexFloat(QuilContext& rc) override { return evaluate(input ? input->getTexFloat(rc) : 0.0f); }
    void getTexFloatBounds(float& low, float& high) override;
    Vector getTexBumpVector(QuilContext& rc) override { return input ? input->getTexBumpVector(rc) : Vector(); }

private:
    void readPoints(double time);
    int tableSize(QuilRenderer* renderer);
    float evaluate(float x);
    float endValue(const ControlPoint& end, const Point2& handle, float x) const;
    float segmentValue(float x) const;
    float entry(int i);
    void hullBounds(float& low, float& high) const;

    TextureFloatInterface* input = nullptr;
    std::vector<ControlPoint> points;
    int useEndTangents = 1;
    int numBezierPoints = 256;  // the table size once the frame began
    std::unique_ptr<std::atomic<float>[]> table;
    float tableLow = 0.0f, tableHigh = 1.0f, step = 0.0f;
    float minX = 0.0f, maxX = 0.0f;
    bool pointsRead = false;  // false until the first frame begin
    bool warnedCap = false;
};

void TexBezierCurve::frameBegin(QuilRenderer* renderer) {
    QuilPluginInterface::frameBegin(renderer);
    readPoints(renderer ? renderer->getFrameData()->frameTime : 0.0);
    tableLow = 0.0f;
    tableHigh = 1.0f;
    if (input) input->getTexFloatBounds(tableLow, tableHigh);
    tableLow = 0.0f;
    if (!(tableHigh >= 0.1f)) tableHigh = 0.1f;  // a NaN bound too
    if (tableHigh > 50.0f) tableHigh = 50.0f;
    numBezierPoints = tableSize(renderer);
    step = numBezierPoints > 1 ? (tableHigh - tableLow) / float(numBezierPoints - 1) : 0.0f;
    table.reset();
    if (numBezierPoints > 0) {
        table.reset(new std::atomic<float>[size_t(numBezierPoints)]);
        for (int i = 0; i < numBezierPoints; ++i) table[size_t(i)].store(notComputed, std::memory_order_relaxed);
    }
}

// Points from the float list in groups of six (extra floats ignored); a point without an entry
// in the type list counts as type 0.
void TexBezierCurve::readPoints(double time) {
    points.clear();
    pointsRead = true;
    QuilPluginParameter* coords = getParameter("points");
    QuilPluginParameter* types = getParameter("types");
    const int floats = coords ? coords->getCount(time) : 0;
    const int numTypes = types ? types->getCount(time) : 0;
    for (int k = 0; k + 1 <= floats / 6; ++k) {
        float v[6];
        for (int j = 0; j < 6; ++j) v[j] = coords->getFloat(6 * k + j, time);
        const int type = k < numTypes ? types->getInt(k, time) : 0;
        points.push_back({{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, type});
    }
    minX = maxX = 0.0f;
    for (size_t k = 0; k < points.size(); ++k) {
        if (k == 0 || points[k].p.x < minX) minX = points[k].p.x;
        if (k == 0 || points[k].p.x > maxX) maxX = points[k].p.x;
    }
}

// num_bezier_points, times the table's width when the input reaches above 1; at most
// maxTableSize (with a warning once).
int TexBezierCurve::tableSize(QuilRenderer* renderer) {
    double size = double(numBezierPoints);
    if (tableHigh > 1.0f) size = std::trunc(double(numBezierPoints) * double(tableHigh - tableLow));
    if (!(size > 0.0)) return 0;
    if (size <= double(maxTableSize)) return int(size);
    if (!warnedCap && renderer && renderer->getSequenceData()->progress)
        renderer->getSequenceData()->progress->warning("[TexBezierCurve] %.0f curve samples limited to %lld.\n", size,
                                                        maxTableSize);
    warnedCap = true;
    return int(maxTableSize);
}

// The constant end value, or its extension along the end's handle.
float TexBezierCurve::endValue(const ControlPoint& end, const Point2& handle, float x) const {
    if (useEndTangents && handle.x != 0.0f && end.type != 0) return end.p.y + handle.y * (x - end.p.x) / handle.x;
    return end.p.y;
}

float TexBezierCurve::evaluate(float x) {
    const int n = int(points.size());
    if (n < 1) return x;
    if (n == 1) return points[0].p.y;
    if (x < minX + 1e-6f) return endValue(points[0], points[0].right, x);
    if (x > maxX - 1e-6f) return endValue(points[size_t(n - 1)], points[size_t(n - 1)].left, x);
    // No table outside a frame: a texture created after this one may ask for it in its own
    // frame begin, before ours or after our frame end.
    if (!table || numBezierPoints < 2 || !(tableLow < x && x < tableHigh)) return segmentValue(x);
    const float fi = (x - tableLow) / (tableHigh - tableLow) * float(numBezierPoints - 1);
    int i0 = int(std::floor(fi));
    if (i0 < 0) i0 = 0;
    if (i0 > numBezierPoints - 1) i0 = numBezierPoints - 1;
    const int i1 = i0 + 1 < numBezierPoints ? i0 + 1 : numBezierPoints - 1;
    const float y0 = entry(i0), y1 = entry(i1);
    const float x0 = tableLow + float(i0) * step;
    return y0 + (x - x0) / step * (y1 - y0);
}

// Entry i of the table, computed by the first thread that needs it.
float TexBezierCurve::entry(int i) {
    std::atomic<float>& slot = table[size_t(i)];
    const float known = slot.load(std::memory_order_relaxed);
    if (known >= computedAbove) return known;
    const float x = tableLow + float(i) * step;
    float y;
    if (points.size() < 2 || x < minX + 1e-6f) y = points.front().p.y;  // a single point (x may be NaN)
    else if (x > maxX - 1e-6f) y = points.back().p.y;
    else y = segmentValue(x);
    slot.store(y, std::memory_order_relaxed);
    return y;
}

// The curve's y at x on the segment that ends at the first point from 1 on whose x reaches x,
// found by bisection on the Bezier parameter.
float TexBezierCurve::segmentValue(float x) const {
    const int n = int(points.size());
    int k = 1;
    while (k < n - 1 && points[size_t(k)].p.x < x) ++k;
    const ControlPoint& a = points[size_t(k - 1)];
    const ControlPoint& b = points[size_t(k)];
    const Point2 p0 = a.p, p3 = b.p;
    const Point2 p1 = a.type ? Point2{p0.x + a.right.x, p0.y + a.right.y} : p0;
    const Point2 p2 = b.type ? Point2{p3.x + b.left.x, p3.y + b.left.y} : p3;
    const float cx = 3.0f * (p1.x - p0.x), bx = 3.0f * (p2.x - p1.x) - cx, ax = p3.x - p0.x - cx - bx;
    const float cy = 3.0f * (p1.y - p0.y), by = 3.0f * (p2.y - p1.y) - cy, ay = p3.y - p0.y - cy - by;
    float lo = 0.0f, hi = 1.0f, t = 0.5f;
    do {
        t = (lo + hi) * 0.5f;
        const float bxt = ((ax * t + bx) * t + cx) * t + p0.x;
        if (x > bxt) lo = t;
        else hi = t;
    } while (hi - lo >= 1e-6f);
    return ((ay * t + by) * t + cy) * t + p0.y;
}

// The smallest and largest table entry. Before the first frame begin the curve is unknown:
// no range (low above high). Without points the curve passes the input through, so the range is
// the input's; without a usable table it is the hull of the points and their handles, which the
// Bezier segments never leave.
void TexBezierCurve::getTexFloatBounds(float& low, float& high) {
    low = 1e18f;
    high = -1e18f;
    if (!pointsRead) return;
    if (points.empty()) {
        low = high = 0.0f;
        if (input) input->getTexFloatBounds(low, high);
        return;
    }
    if (!table || numBezierPoints < 2) {
        hullBounds(low, high);
        return;
    }
    for (int i = 0; i < numBezierPoints; ++i) {
        const float y = entry(i);
        low = min2(low, y);
        high = max2(high, y);
    }
}

void TexBezierCurve::hullBounds(float& low, float& high) const {
    for (size_t k = 0; k < points.size(); ++k) {
        const ControlPoint& c = points[k];
        low = min2(low, c.p.y);
        high = max2(high, c.p.y);
        if (c.type == 0 || points.size() < 2) continue;
        if (k > 0) {
            low = min2(low, c.p.y + c.left.y);
            high = max2(high, c.p.y + c.left.y);
        }
        if (k + 1 < points.size()) {
            low = min2(low, c.p.y + c.right.y);
            high = max2(high, c.p.y + c.right.y);
        }
    }
}

}  // namespace

TexBezierCurveDesc::TexBezierCurveDesc() : MaxPluginDesc(2008040290, "TexBezierCurve", MaxInterfaceSet::FloatTexture) {
    params.addParamTextureFloat("input_float", PARAM_SINGLE, "The input texture");
    params.addParamFloat("points", 0.0f, PARAM_LIST,
                         "The control points; 6 floats for each point: 2D coords of the point itself, and 2D coords of "
                         "the left and right tangent.");
    params.addParamInt("types", 0, PARAM_LIST,
                       "The type of the control points: 0 - free, 1 - bezier, 2- bezier smooth");
    params.addParamInt("num_bezier_points", 256, PARAM_SINGLE,
                       "The number of precisely calculated points from bezier curves: default 256");
    params.addParamBool("use_end_tangents", true, PARAM_SINGLE, "true to extrapolate beyound the control points");
    publish(params);
}

Plugin* TexBezierCurveDesc::newPlugin(PluginBase*) { return new TexBezierCurve(this); }
