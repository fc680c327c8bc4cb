// Welding gives the representatives of the plain quicksort and sweep it is defined by, on
// random and degenerate inputs (coincident vertices, flat grids, few distinct values, NaN).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "geometry/mesh/MeshWeld.h"
#include "geometry/mesh/WeldSortTree.h"

using QUtils::Vector;

namespace {

// The sort as defined, one scan per partition step.
void literalSort(int* order, int start, int end, const Vector* v, int axis) {
    // Recurses into the left part and loops on the right. Both bounds are inclusive, so a range of
    // one element or none ends at once.
    while (start < end) {
        std::swap(order[(start + end) / 2], order[end]);
        const float pivot = v[order[end]][axis];
        // Slots from start up to w hold the keys found smaller than the pivot so far.
        int w = start;
        for (int i = start; i < end; ++i)
            if (pivot > v[order[i]][axis]) std::swap(order[i], order[w++]);
        // Puts the pivot behind the smaller keys. Equal keys are not moved to the front, so they
        // end up after it, and so does NaN, for which the comparison is false.
        std::swap(order[w], order[end]);
        literalSort(order, start, w - 1, v, axis);
        start = w + 1;
    }
}

// The sweep as defined, over the literal sort.
void literalSweep(int* order, int start, int end, int axis, const Vector* v, float d, std::vector<int>& remap) {
    // The range is half-open here, unlike in the sort. k starts at j + 1, so the sweep advances
    // even when the key is NaN and no comparison holds.
    for (int j = start; j < end;) {
        const float first = v[order[j]][axis];
        int k = j + 1;
        while (k < end && v[order[k]][axis] - first <= d) ++k;
        // A vertex alone in its run has no partner and keeps its identity entry.
        if (k - j >= 2) {
            if (axis == 2) {
                // On the last axis the run agrees on x, y and z, and its first vertex represents
                // the others.
                for (int i = j + 1; i < k; ++i) remap[size_t(order[i])] = order[j];
            } else {
                // Re-sorts just this run by the next axis, with k - 1 because the sort's end is
                // inclusive. The outer sweep goes on at k, so the reordering does not disturb it.
                literalSort(order, j, k - 1, v, axis + 1);
                literalSweep(order, j, k, axis + 1, v, d, remap);
            }
        }
        j = k;
    }
}

std::vector<int> literalWeld(const std::vector<Vector>& v, float d) {
    const int n = int(v.size());
    std::vector<int> order(v.size()), remap(v.size());
    // Both lists start as the identity: the sort begins from input order, which decides ties, and
    // unwelded vertices map to themselves.
    std::iota(order.begin(), order.end(), 0);
    std::iota(remap.begin(), remap.end(), 0);
    literalSort(order.data(), 0, n - 1, v.data(), 0);
    literalSweep(order.data(), 0, n, 0, v.data(), d, remap);
    std::vector<int> identity(v.size());
    std::iota(identity.begin(), identity.end(), 0);
    // Matches weldVertices, which leaves the list empty when nothing was welded.
    return remap == identity ? std::vector<int>() : remap;
}

// Distinct keys on which every pivot of the sort is the smallest key of its range: the order in
// which the sort's rotations bring elements to the front, as keys.
std::vector<float> pivotsAtTheFront(int n) {
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // Replays the two swaps that a partition step makes when no key is smaller than the pivot:
    // middle to end, then end to start. The element now at start is the one that must have been
    // the smallest. For n = 4 the order becomes 1, 2, 0, 3.
    for (int start = 0, end = n - 1; start < end; ++start) {
        std::swap(order[size_t((start + end) / 2)], order[size_t(end)]);
        std::swap(order[size_t(start)], order[size_t(end)]);
    }
    std::vector<float> keys(static_cast<size_t>(n));
    // Inverts that order into keys by position: for n = 4 they are 2, 0, 1, 3, and the sort's
    // first pivot, position 1, has the key 0.
    for (int i = 0; i < n; ++i) keys[size_t(order[size_t(i)])] = float(i);
    return keys;
}

struct Input {
    std::string name;
    std::vector<Vector> vertices;
    float threshold;
};

// Builds the shared cases. The seed is fixed, so repeated calls in one build give the same
// vertices. The random cases draw from one generator in turn, so adding a random case before
// others changes the values of those after it.
std::vector<Input> inputs() {
    std::mt19937 rng(20261213);
    std::uniform_real_distribution<float> any(-1.0f, 1.0f);
    std::uniform_int_distribution<int> few(0, 3);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Input> cases;
    auto add = [&](const std::string& name, int n, float d, auto make) {
        Input in{name, {}, d};
        for (int i = 0; i < n; ++i) in.vertices.push_back(make(i));
        cases.push_back(std::move(in));
    };
    add("random", 10000, 0.01f, [&](int) { return Vector(any(rng), any(rng), any(rng)); });
    add("all coincident", 10000, 0.0f, [&](int) { return Vector(0.5f, -2.0f, 3.0f); });
    // Each x value occurs 100 times, but no two vertices coincide, so the sort meets many equal
    // keys and nothing is welded.
    add("flat grid 100 x 100", 10000, 0.0f, [&](int i) { return Vector(float(i % 100), float(i / 100), 0.0f); });
    add("flat grid, column order", 10000, 0.5f, [&](int i) { return Vector(float(i / 100), float(i % 100), 0.0f); });
    // Four values per axis allow 64 different vertices, so 10000 draws repeat heavily.
    add("few values", 10000, 0.0f, [&](int) { return Vector(float(few(rng)), float(few(rng)), float(few(rng))); });
    // With threshold 1, a run starting at 0 takes in 1 but not 2, which tests that distance is
    // measured from the run's first vertex.
    add("few values with a threshold", 5000, 1.0f,
        [&](int) { return Vector(float(few(rng)), float(few(rng)), float(few(rng))); });
    add("one value dominates", 5000, 0.0f, [&](int i) { return Vector(i % 97 == 0 ? 1.0f : 0.0f, 0.0f, 0.0f); });
    // The three divisors walk through all 64 combinations. 0 and -0 compare equal and can weld,
    // while NaN fails every comparison and leaves the keys without a proper order, so the result
    // depends on the exact partition steps.
    add("signed zeros and NaN", 3000, 0.0f, [&](int i) {
        const float values[4] = {0.0f, -0.0f, nan, 1.0f};
        return Vector(values[i % 4], values[(i / 4) % 4], values[(i / 16) % 4]);
    });
    add("sorted with repeats", 4000, 0.0f, [&](int i) { return Vector(float(i / 7), float(i % 3), 0.0f); });
    add("reversed with repeats", 4000, 0.0f, [&](int i) { return Vector(float(-(i / 7)), float(i % 3), 0.0f); });
    const std::vector<float> front = pivotsAtTheFront(10000);
    // Each partition step removes one element, so the literal sort needs about 10000 x 10000 / 2 =
    // 50 million comparisons; the left part is empty every time, so the recursion stays shallow.
    add("every pivot the smallest", 10000, 0.0f, [&](int i) { return Vector(front[size_t(i)], 0.0f, 0.0f); });
    return cases;
}

TEST(MeshWeld, SortGivesTheLiteralOrder) {
    for (const Input& in : inputs()) {
        for (int axis = 0; axis < 3; ++axis) {
            const int n = int(in.vertices.size());
            std::vector<int> expected(in.vertices.size()), actual(in.vertices.size());
            std::iota(expected.begin(), expected.end(), 0);
            std::iota(actual.begin(), actual.end(), 0);
            literalSort(expected.data(), 0, n - 1, in.vertices.data(), axis);
            sortByCoordinate(actual.data(), 0, n - 1, in.vertices.data(), axis);
            // Requires the identical permutation, not merely sorted keys, because the order among
            // equal keys picks the representatives.
            EXPECT_EQ(actual, expected) << in.name << ", axis " << axis;
        }
    }
}

// The sequence-tree form of the sort on whole ranges and on ranges inside the array.
TEST(MeshWeld, TreeSortGivesTheLiteralOrder) {
    for (const Input& in : inputs()) {
        const int n = int(in.vertices.size());
        for (int axis = 0; axis < 3; ++axis)
            for (const auto& range : {std::pair<int, int>{7, n - 4}, {n / 3, n / 3 + 40}}) {
                std::vector<int> expected(in.vertices.size()), actual(in.vertices.size());
                std::iota(expected.begin(), expected.end(), 0);
                std::iota(actual.begin(), actual.end(), 0);
                literalSort(expected.data(), range.first, range.second, in.vertices.data(), axis);
                sortByCoordinateTree(actual.data(), range.first, range.second, in.vertices.data(), axis);
                // Compares the whole array, so an element moved outside the sorted range fails
                // too.
                EXPECT_EQ(actual, expected) << in.name << ", axis " << axis << ", from " << range.first;
            }
    }
}

// The plain scans handing a range over to the tree part way, at several budgets.
TEST(MeshWeld, ScansHandOverToTheTreeWithTheSameOrder) {
    std::vector<Vector> grid;
    // The keys repeat 200 times on x and on y, and z has just seven values, so equal keys abound
    // on each axis.
    for (int i = 0; i < 40000; ++i) grid.push_back(Vector(float(i % 200), float(i / 200), float(i % 7)));
    const int n = int(grid.size());
    for (int axis = 0; axis < 3; ++axis) {
        std::vector<int> expected(grid.size());
        std::iota(expected.begin(), expected.end(), 0);
        literalSort(expected.data(), 0, n - 1, grid.data(), axis);
        // The budget may change how the work is divided, but not the resulting order.
        for (long long budget : {0LL, 5000LL, 200000LL, 1000000LL}) {
            std::vector<int> actual(grid.size());
            std::iota(actual.begin(), actual.end(), 0);
            sortByCoordinateBudgeted(actual.data(), 0, n - 1, grid.data(), axis, budget);
            EXPECT_EQ(actual, expected) << "axis " << axis << ", budget " << budget;
        }
    }
}

TEST(MeshWeld, RepresentativesAreTheLiteralOnes) {
    for (const Input& in : inputs()) {
        std::vector<int> remap;
        const bool welded = weldVertices(in.vertices.data(), int(in.vertices.size()), in.threshold, remap);
        const std::vector<int> expected = literalWeld(in.vertices, in.threshold);
        // Checks the flag separately, since a caller may rely on it without looking at the list.
        EXPECT_EQ(welded, !expected.empty()) << in.name;
        EXPECT_EQ(remap, expected) << in.name;
    }
}

}  // namespace
