#include "geometry/mesh/MeshWeld.h"

#include <cmath>
#include <numeric>
#include <utility>

#include "geometry/mesh/WeldSortTree.h"

using QUtils::Vector;

namespace {

// The smallest key of a range (NaN keys aside) and how many elements hold it. With no
// comparable key, count is 0.
struct RangeMinimum {
    float key = 0.0f;
    int count = 0;

    void add(float k) {
        if (k != k) return;
        if (count == 0 || k < key) {
            key = k;
            count = 1;
        } else if (k == key) {
            ++count;
        }
    }
};

RangeMinimum minimumOf(const int* order, int start, int end, const Vector* vertices, int axis) {
    RangeMinimum m;
    for (int i = start; i <= end; ++i) m.add(vertices[order[i]][axis]);
    return m;
}

}  // namespace

// The partition step: swap the middle element to the end as the pivot; move every element
// whose key the pivot's strictly exceeds to the front, in scan order; swap the pivot to the
// write position. When the pivot's key is the range's smallest (or NaN), no element moves and
// the step is a three-element rotation, done without the scan: that keeps ranges of many
// equal keys (a flat grid, coincident vertices) from costing a scan per element while giving
// the same order. The scan also finds the smallest key of both sides for what follows.
//
// Scans are counted against a budget of 32 n log2 n key reads: a range whose steps keep
// splitting off little (pivots near the range's end: flat grids peel about one distinct value
// per step, some orders of distinct keys one element) goes on in the sequence tree, whose
// steps cost in proportion to the smaller side, with the same order. The budget keeps the
// scans, much faster per key read, wherever they finish within a small factor of n log n.
namespace {

void scanSortWithin(int* order, int start, int end, const Vector* vertices, int axis, long long& budget) {
    if (start >= end) return;
    budget -= end - start + 1;
    RangeMinimum minimum = minimumOf(order, start, end, vertices, axis);
    while (start < end) {
        if (budget < 0) {
            sortByCoordinateTree(order, start, end, vertices, axis);
            return;
        }
        const int mid = (start + end) / 2;
        const float midKey = vertices[order[mid]][axis];
        if (midKey != midKey || (minimum.count > 0 && midKey == minimum.key)) {
            std::swap(order[mid], order[end]);
            std::swap(order[start], order[end]);
            if (midKey == midKey && --minimum.count == 0) {
                budget -= end - start;
                minimum = minimumOf(order, start + 1, end, vertices, axis);
            }
            ++start;
            continue;
        }
        std::swap(order[mid], order[end]);
        const float pivot = vertices[order[end]][axis];
        RangeMinimum lower, upper;
        int w = start;
        budget -= end - start;
        for (int i = start; i < end; ++i) {
            const float key = vertices[order[i]][axis];
            if (pivot > key) {
                std::swap(order[i], order[w++]);
                lower.add(key);
            } else {
                upper.add(key);
            }
        }
        std::swap(order[w], order[end]);
        // The two sides are sorted independently of each other, so recursing into the smaller
        // one gives the same order and keeps the stack shallow.
        if (w - start < end - w) {
            scanSortWithin(order, start, w - 1, vertices, axis, budget);
            start = w + 1;
            minimum = upper;
        } else {
            scanSortWithin(order, w + 1, end, vertices, axis, budget);
            end = w - 1;
            minimum = lower;
        }
    }
}

}  // namespace

void sortByCoordinate(int* order, int start, int end, const Vector* vertices, int axis) {
    if (start >= end) return;
    const long long n = (long long)end - start + 1;
    sortByCoordinateBudgeted(order, start, end, vertices, axis, 32 * n * (1 + std::ilogb(double(n))));
}

void sortByCoordinateBudgeted(int* order, int start, int end, const Vector* vertices, int axis, long long budget) {
    scanSortWithin(order, start, end, vertices, axis, budget);
}

namespace {

struct Welder {
    const Vector* vertices;
    float threshold;
    std::vector<int>& remap;
    int numVertices;

    // Splits order[start..end) into runs on one axis, each measured from its first vertex,
    // and hands every run of two or more to the next axis; on the last axis the run welds.
    void sweep(int* order, int start, int end, int axis) {
        int j = start;
        while (j < end) {
            const float first = vertices[order[j]][axis];
            int k = j + 1;
            while (k < end && vertices[order[k]][axis] - first <= threshold)
                ++k;
            if (k - j >= 2) {
                if (axis == 2) {
                    weldRun(order, j, k);
                } else {
                    sortByCoordinate(order, j, k - 1, vertices, axis + 1);
                    sweep(order, j, k, axis + 1);
                }
            }
            j = k;
        }
    }

    void weldRun(const int* order, int start, int end) {
        if (remap.empty()) {
            remap.resize(size_t(numVertices));
            std::iota(remap.begin(), remap.end(), 0);
        }
        for (int i = start + 1; i < end; ++i)
            remap[size_t(order[i])] = order[start];
    }
};

}  // namespace

bool weldVertices(const Vector* vertices, int numVertices, float threshold, std::vector<int>& remap) {
    remap.clear();
    if (threshold < 0.0f || numVertices < 1)
        return false;
    std::vector<int> order(static_cast<size_t>(numVertices));
    std::iota(order.begin(), order.end(), 0);
    sortByCoordinate(order.data(), 0, numVertices - 1, vertices, 0);
    Welder welder{vertices, threshold, remap, numVertices};
    welder.sweep(order.data(), 0, numVertices, 0);
    return !remap.empty();
}
