// Faces, trees and walks shared by the face-tree tests.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <random>
#include <vector>

#include "geometry/mesh/SDTree.h"
#include "geometry/mesh/tests/trees/RandomTriangles.h"
#include "qutils/ProgressCallback.h"
#include "qutils/ThreadManager.h"

namespace treetest {

typedef QUtils::SDTree<TestFace, 1000, 1000> TestTree;

inline TestFace face(int id, std::initializer_list<float> xyz) {
    TestFace f{};
    auto v = xyz.begin();
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) f.c[i][k] = *v++;
    f.id = id;
    return f;
}

inline void fill(TestTree& tree, const Faces& faces) {
    for (const TestFace& f : faces) tree.addFace(f);
}

struct Leaf {
    QUtils::TreeBox box;
    std::vector<int> ids;  // in reference order
    int depth;
};

// Every leaf with its box (children of a node split the node's box at the plane).
inline void collectLeaves(const QUtils::SDTreeNode* node, const QUtils::TreeBox& box, int depth,
                          std::vector<Leaf>& leaves) {
    if (node->isLeaf()) {
        Leaf leaf{box, {}, depth};
        TestFace* const* refs = TestTree::leafFaces(*node);
        for (int i = 0; i < node->count; ++i) leaf.ids.push_back(refs[i]->id);
        leaves.push_back(leaf);
        return;
    }
    QUtils::TreeBox left = box, right = box;
    left.bmax[node->axis()] = node->split;
    right.bmin[node->axis()] = node->split;
    collectLeaves(node->children(), left, depth + 1, leaves);
    collectLeaves(node->children() + 1, right, depth + 1, leaves);
}

inline std::vector<Leaf> leavesOf(const TestTree& tree) {
    std::vector<Leaf> leaves;
    if (tree.root) collectLeaves(tree.root, tree.bbox, 1, leaves);
    return leaves;
}

// Faces of the leaves that overlap a box: the answer of a spatial query.
inline std::vector<int> facesNear(const std::vector<Leaf>& leaves, const QUtils::TreeBox& query) {
    std::vector<int> ids;
    for (const Leaf& leaf : leaves) {
        bool overlaps = true;
        for (int k = 0; k < 3; ++k)
            overlaps = overlaps && leaf.box.bmin[k] <= query.bmax[k] && query.bmin[k] <= leaf.box.bmax[k];
        if (overlaps) ids.insert(ids.end(), leaf.ids.begin(), leaf.ids.end());
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// Stops the recursion after a number of inner stop queries; safe to call from workers.
class StopAfter : public QUtils::ProgressCallback {
public:
    explicit StopAfter(int queries) : remaining(queries) {}
    int getAbortInner() override { return remaining.fetch_sub(1) <= 0; }

private:
    std::atomic<int> remaining;
};

// A thread manager that counts its starts.
class CountingThreadManager : public QUtils::ThreadManager {
public:
    explicit CountingThreadManager(int workers) : ThreadManager(workers) {}
    void start(QUtils::ThreadProcedure* procedure, int value) override {
        ++starts;
        ThreadManager::start(procedure, value);
    }
    std::atomic<int> starts{0};
};

// Runs every procedure at once on the calling thread: the last pulse comes before the
// builder has begun to wait.
class InlineThreadManager : public QUtils::ThreadManager {
public:
    InlineThreadManager() : ThreadManager(1) {}
    void start(QUtils::ThreadProcedure* procedure, int) override { procedure->run(); }
};

// Sets the processor count the tree builds see for the life of the object.
class ProcessorCount {
public:
    explicit ProcessorCount(int n) { QUtils::setTreeProcessorCount(n); }
    ~ProcessorCount() { QUtils::setTreeProcessorCount(0); }
};

}  // namespace treetest

namespace treetest {

// Every point of every face lies in a leaf that references the face (the leaf boxes are
// widened by `slack` against rounding of the clipped boxes). Returns the faces that fail.
inline std::vector<int> uncoveredFaces(const std::vector<Leaf>& leaves, const Faces& faces, float slack) {
    std::map<int, std::vector<const Leaf*>> leavesOfFace;
    for (const Leaf& leaf : leaves)
        for (int id : leaf.ids) leavesOfFace[id].push_back(&leaf);
    static const double weights[][3] = {{1, 0, 0},       {0, 1, 0},        {0, 0, 1},         {0.5, 0.5, 0},
                                        {0, 0.5, 0.5},   {0.5, 0, 0.5},    {1 / 3., 1 / 3., 1 / 3.},
                                        {0.7, 0.2, 0.1}, {0.1, 0.15, 0.75}, {0.05, 0.9, 0.05}};
    std::vector<int> failed;
    for (const TestFace& f : faces) {
        for (const auto& w : weights) {
            double p[3];
            for (int k = 0; k < 3; ++k) p[k] = w[0] * f.c[0][k] + w[1] * f.c[1][k] + w[2] * f.c[2][k];
            bool covered = false;
            for (const Leaf* leaf : leavesOfFace[f.id]) {
                bool inside = true;
                for (int k = 0; k < 3; ++k)
                    inside = inside && p[k] >= leaf->box.bmin[k] - slack && p[k] <= leaf->box.bmax[k] + slack;
                covered = covered || inside;
            }
            if (!covered) {
                failed.push_back(f.id);
                break;
            }
        }
    }
    return failed;
}

// Same splits everywhere and the same faces in every leaf (reference order may differ).
inline bool sameTree(const QUtils::SDTreeNode* a, const QUtils::SDTreeNode* b) {
    if (a->isLeaf() != b->isLeaf()) return false;
    if (a->isLeaf()) {
        if (a->count != b->count) return false;
        std::vector<int> ia, ib;
        for (int i = 0; i < a->count; ++i) {
            ia.push_back(TestTree::leafFaces(*a)[i]->id);
            ib.push_back(TestTree::leafFaces(*b)[i]->id);
        }
        std::sort(ia.begin(), ia.end());
        std::sort(ib.begin(), ib.end());
        return ia == ib;
    }
    return a->axis() == b->axis() && a->split == b->split && sameTree(a->children(), b->children()) &&
           sameTree(a->children() + 1, b->children() + 1);
}

// Structure that a walk may rely on: leaves hold valid faces of the tree, inner nodes have a
// child pair, nothing deeper than the recorded depth.
inline bool isWellFormed(const TestTree& tree, const QUtils::SDTreeNode* node, int depth, int faceCount) {
    if (depth > tree.maxNodeDepth) return false;
    if (!node->isLeaf())
        return node->children() && isWellFormed(tree, node->children(), depth + 1, faceCount) &&
               isWellFormed(tree, node->children() + 1, depth + 1, faceCount);
    if (node->count < 0 || (node->count > 0 && !node->refs())) return false;
    for (int i = 0; i < node->count; ++i) {
        int id = TestTree::leafFaces(*node)[i]->id;
        if (id < 0 || id >= faceCount) return false;
    }
    return true;
}

inline std::vector<std::string> texts(QUtils::ProgressCallback& progress, int level) {
    std::vector<std::string> result;
    for (const auto& m : progress.getMessages())
        if (m.level == level) result.push_back(m.text);
    return result;
}

}  // namespace treetest
