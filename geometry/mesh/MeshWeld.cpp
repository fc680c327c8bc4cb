#include "geometry/mesh/MeshWeld.h"

#include <numeric>
#include <utility>

using QUtils::Vector;

void sortByCoordinate(int* order, int start, int end, const Vector* vertices, int axis) {
    while (start < end) {
        std::swap(order[(start + end) / 2], order[end]);
        const float pivot = vertices[order[end]][axis];
        int w = start;
        for (int i = start; i < end; ++i) {
            if (pivot > vertices[order[i]][axis])
                std::swap(order[i], order[w++]);
        }
        std::swap(order[w], order[end]);
        // The two sides are sorted independently of each other, so recursing into the smaller
        // one gives the same order and keeps the stack shallow.
        if (w - start < end - w) {
            sortByCoordinate(order, start, w - 1, vertices, axis);
            start = w + 1;
        } else {
            sortByCoordinate(order, w + 1, end, vertices, axis);
            end = w - 1;
        }
    }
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
