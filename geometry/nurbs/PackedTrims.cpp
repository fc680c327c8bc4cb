/*
 * Decodes three number streams into trim regions in a single forward pass. The counts stream
 * steers: each curve header in it tells how many values to take from the other two. The cursors
 * are shared by all regions and never move back, so curves must be read in stream order, even
 * those replaced later. A failed read returns false through every level up to readPackedTrims,
 * which decides whether the interrupted region stays.
 */
#include "geometry/nurbs/PackedTrims.h"

#include <utility>

namespace {

constexpr int endMarker = -1;
constexpr int outerBoundaryCode = 1;
constexpr int innerBoundaryCode = 0;

// Only next checks the bounds itself. Before take or peek, the caller must have made sure through
// holds that enough values remain.
template <class T>
class Cursor {
public:
    explicit Cursor(PackedStream<T> stream) : data(stream.data), length(stream.data ? stream.length : 0) {}

    bool next(T& value) {
        if (pos >= length) return false;
        value = data[pos++];
        return true;
    }
    // Whether n more values follow (n may be negative or huge: it comes from the scene).
    bool holds(long long n) const { return n >= 0 && n <= static_cast<long long>(length) - pos; }
    T take() { return data[pos++]; }
    T peek() const { return data[pos]; }

private:
    const T* data;
    int length;
    int pos = 0;
};

// Each read answers false when the streams stop the reading; what it appended stays.
class PackedTrimReader {
public:
    PackedTrimReader(PackedStream<int> counts, PackedStream<float> cvs, PackedStream<float> knots)
        : counts(counts), cvs(cvs), knots(knots) {}

    bool readRegionCount(int& regionCount) { return counts.next(regionCount) && regionCount >= 0; }

    bool readRegion(TrimRegionData& region) {
        int code;
        while (counts.next(code)) {
            if (code == endMarker) return true;
            if (code == outerBoundaryCode) {
                // The earlier outer curves go, but the vertices and knots they used stay consumed.
                region.outerCurves.clear();
                if (!readBoundary(region.outerCurves)) return false;
            } else if (code == innerBoundaryCode) {
                // The loop is appended before it is read, so curves finished before a failure are
                // kept. It is removed again only if the failure left it empty.
                region.innerLoops.emplace_back();
                if (!readBoundary(region.innerLoops.back())) {
                    if (region.innerLoops.back().empty()) region.innerLoops.pop_back();
                    return false;
                }
            }
        }
        // The counts ran out before the region's end marker, so the region is incomplete.
        return false;
    }

private:
    bool readBoundary(TrimCurveList& boundary) {
        int groupCount;
        if (!counts.next(groupCount) || groupCount < 0) return false;
        // Groups leave no trace in the result: the curves of all groups join one flat list. With G
        // = 2, the values 3 4 2 -1 -1 give one curve of 3 vertices, 4 knots and degree 2, then an
        // empty second group.
        for (int group = 0; group < groupCount;) {
            int vertexCount;
            if (!counts.next(vertexCount)) return false;
            if (vertexCount == endMarker) {
                ++group;
                continue;
            }
            if (!readCurve(vertexCount, boundary)) return false;
        }
        return true;
    }

    bool readCurve(int vertexCount, TrimCurveList& boundary) {
        int knotCount, degree;
        if (!counts.next(knotCount) || !counts.next(degree)) return false;
        // All sizes are checked before anything is allocated or taken, so a bad header cannot
        // cause a huge resize or a read past the end. The long long product keeps 2 * N from
        // overflowing int.
        if (vertexCount < 0 || !cvs.holds(2LL * vertexCount) || !knots.holds(knotCount)) return false;
        TrimCurveData curve;
        curve.degree = degree;
        curve.cvs.resize(static_cast<size_t>(vertexCount));
        for (QUtils::Vector& cv : curve.cvs) {
            const float a = cvs.take();
            const float b = cvs.take();
            cv = QUtils::Vector(a, b, 1.0f);
        }
        curve.knots.assign(static_cast<size_t>(knotCount) + 2, 0.0);
        if (knotCount > 0) {
            // Peeking leaves the first knot in the stream for the loop to take again. Given knots
            // 0 0 1 1 become 0 0 0 1 1 1.
            curve.knots[0] = knots.peek();
            for (int k = 1; k <= knotCount; ++k) curve.knots[k] = knots.take();
            curve.knots[knotCount + 1] = curve.knots[knotCount];
        }
        boundary.push_back(std::move(curve));
        return true;
    }

    Cursor<int> counts;
    Cursor<float> cvs;
    Cursor<float> knots;
};

// Inner loops that exist but hold no curves do not count as content.
bool holdsCurve(const TrimRegionData& region) {
    if (!region.outerCurves.empty()) return true;
    for (const TrimCurveList& loop : region.innerLoops)
        if (!loop.empty()) return true;
    return false;
}

}  // namespace

void readPackedTrims(PackedStream<int> counts, PackedStream<float> cvs, PackedStream<float> knots,
                     TrimRegionList& trims) {
    trims.clear();
    PackedTrimReader reader(counts, cvs, knots);
    int regionCount;
    if (!reader.readRegionCount(regionCount)) return;
    // Regions are appended as they are read: the count alone reserves nothing.
    for (int r = 0; r < regionCount; ++r) {
        // The region is read in place, so whatever it got before a failure is already in the list.
        trims.emplace_back();
        if (!reader.readRegion(trims.back())) {
            if (!holdsCurve(trims.back())) trims.pop_back();
            return;
        }
    }
}
