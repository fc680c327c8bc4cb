#include "geometry/mesh/WeldSortTree.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

using QUtils::Vector;

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Ranges this short are sorted by the plain scan.
constexpr int kShortRange = 16;

// The plain partition loop on an array range.
void scanSort(int* order, int start, int end, const Vector* v, int axis) {
    while (start < end) {
        std::swap(order[(start + end) / 2], order[end]);
        const float pivot = v[order[end]][axis];
        int w = start;
        for (int i = start; i < end; ++i)
            if (pivot > v[order[i]][axis]) std::swap(order[i], order[w++]);
        std::swap(order[w], order[end]);
        scanSort(order, start, w - 1, v, axis);
        start = w + 1;
    }
}

// The sort of a range in which no key is below any pivot (all keys equal, or NaN): every step
// only rotates the middle element to the front.
void rotationSort(int* order, int start, int end) {
    for (; start < end; ++start) {
        std::swap(order[(start + end) / 2], order[end]);
        std::swap(order[start], order[end]);
    }
}

// An implicit treap: nodes in sequence order, each with its subtree's size, smallest key (a NaN
// key counts as +inf: never below a pivot) and largest key (NaN as +inf: never below a pivot
// either). -1 is the empty tree.
class SequenceTree {
public:
    SequenceTree(const int* values, int count, const Vector* v, int axis) : nodes(size_t(count)) {
        uint32_t state = 0x9E3779B9u;
        std::vector<int> spine;  // right spine of the tree built so far
        for (int i = 0; i < count; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            Node& n = nodes[size_t(i)];
            n.priority = state;
            n.value = values[i];
            n.key = v[values[i]][axis];
            int last = -1;
            while (!spine.empty() && nodes[size_t(spine.back())].priority < n.priority) {
                last = spine.back();
                spine.pop_back();
                update(last);
            }
            n.left = last;
            if (!spine.empty()) nodes[size_t(spine.back())].right = i;
            spine.push_back(i);
        }
        root = spine.empty() ? -1 : spine.front();
        while (!spine.empty()) {
            update(spine.back());
            spine.pop_back();
        }
    }

    int size(int t) const { return t < 0 ? 0 : nodes[size_t(t)].size; }
    // True when no key of t lies below another's (all equal, infinite or NaN).
    bool keysLevel(int t) const {
        const Node& n = nodes[size_t(t)];
        return n.minKey == n.maxKey || n.minKey == kInfinity;
    }
    float key(int t) const { return nodes[size_t(t)].key; }
    int value(int t) const { return nodes[size_t(t)].value; }

    int merge(int a, int b) {
        if (a < 0) return b;
        if (b < 0) return a;
        if (nodes[size_t(a)].priority > nodes[size_t(b)].priority) {
            nodes[size_t(a)].right = merge(nodes[size_t(a)].right, b);
            update(a);
            return a;
        }
        nodes[size_t(b)].left = merge(a, nodes[size_t(b)].left);
        update(b);
        return b;
    }

    // The first k elements of t into a, the rest into b.
    void split(int t, int k, int& a, int& b) {
        if (t < 0) {
            a = b = -1;
            return;
        }
        Node& n = nodes[size_t(t)];
        if (size(n.left) >= k) {
            split(n.left, k, a, n.left);
            update(t);
            b = t;
        } else {
            split(n.right, k - size(n.left) - 1, n.right, b);
            update(t);
            a = t;
        }
    }

    // Index of the first element whose key the pivot's strictly exceeds (small), or of the first
    // that is not small (big); the size of t when there is none.
    int firstSmall(int t, float pivot) const {
        return firstWhere(t, [&](const Node& n) { return n.minKey < pivot; },
                          [&](const Node& n) { return pivot > n.key; });
    }
    int firstBig(int t, float pivot) const {
        const bool all = pivot != pivot;
        return firstWhere(t, [&](const Node& n) { return all || n.maxKey >= pivot; },
                          [&](const Node& n) { return !(pivot > n.key); });
    }

    // Writes t's values in sequence order from out on.
    void write(int t, int* out) const {
        std::vector<int> path;
        while (t >= 0 || !path.empty()) {
            while (t >= 0) {
                path.push_back(t);
                t = nodes[size_t(t)].left;
            }
            t = path.back();
            path.pop_back();
            *out++ = nodes[size_t(t)].value;
            t = nodes[size_t(t)].right;
        }
    }

    int root = -1;

private:
    struct Node {
        int left = -1, right = -1;
        uint32_t priority = 0;
        int size = 1;
        int value = 0;
        float key = 0.0f;
        float minKey = kInfinity, maxKey = kInfinity;
    };

    void update(int t) {
        Node& n = nodes[size_t(t)];
        const bool number = n.key == n.key;
        n.size = 1;
        n.minKey = number ? n.key : kInfinity;
        n.maxKey = number ? n.key : kInfinity;
        for (int child : {n.left, n.right}) {
            if (child < 0) continue;
            const Node& c = nodes[size_t(child)];
            n.size += c.size;
            n.minKey = std::min(n.minKey, c.minKey);
            n.maxKey = std::max(n.maxKey, c.maxKey);
        }
    }

    template <class InSubtree, class AtNode>
    int firstWhere(int t, InSubtree inSubtree, AtNode atNode) const {
        if (t < 0 || !inSubtree(nodes[size_t(t)])) return size(t);
        int before = 0;
        for (;;) {
            const Node& n = nodes[size_t(t)];
            if (n.left >= 0 && inSubtree(nodes[size_t(n.left)])) {
                t = n.left;
                continue;
            }
            if (atNode(n)) return before + size(n.left);
            before += size(n.left) + 1;
            t = n.right;
        }
    }

    std::vector<Node> nodes;
};

}  // namespace

void sortByCoordinateTree(int* order, int start, int end, const Vector* vertices, int axis) {
    if (start >= end) return;
    SequenceTree tree(order + start, end - start + 1, vertices, axis);
    struct Pending {
        int tree;
        int offset;
    };
    std::vector<Pending> pending{{tree.root, start}};
    while (!pending.empty()) {
        const Pending job = pending.back();
        pending.pop_back();
        const int m = tree.size(job.tree);
        if (m <= kShortRange || tree.keysLevel(job.tree)) {
            tree.write(job.tree, order + job.offset);
            if (m <= kShortRange)
                scanSort(order, job.offset, job.offset + m - 1, vertices, axis);
            else
                rotationSort(order, job.offset, job.offset + m - 1);
            continue;
        }
        // The middle element swaps places with the last and is the pivot.
        int rest, last, front, middleOn, middle, back;
        tree.split(job.tree, m - 1, rest, last);
        tree.split(rest, (m - 1) / 2, front, middleOn);
        tree.split(middleOn, 1, middle, back);
        const float pivot = tree.key(middle);
        int range = tree.merge(tree.merge(front, last), back);
        // Smaller keys gather at the front in scan order. The others form a queue in position
        // order: a big element joins at the back; a small one takes the place of the queue's
        // front, which moves to the small one's place, the back.
        int smalls = -1, queue = -1, block;
        while (range >= 0) {
            const int bigs = tree.firstSmall(range, pivot);
            if (bigs > 0) {
                tree.split(range, bigs, block, range);
                queue = tree.merge(queue, block);
            }
            if (range < 0) break;
            const int count = tree.firstBig(range, pivot);
            tree.split(range, count, block, range);
            smalls = tree.merge(smalls, block);
            const int queued = tree.size(queue);
            if (queued > 0 && count % queued != 0) {
                int moved, stays;
                tree.split(queue, count % queued, moved, stays);
                queue = tree.merge(stays, moved);
            }
        }
        // The pivot takes the queue front's place, which goes to the end.
        const int below = tree.size(smalls);
        order[job.offset + below] = tree.value(middle);
        if (queue >= 0) {
            int first, others;
            tree.split(queue, 1, first, others);
            pending.push_back({tree.merge(others, first), job.offset + below + 1});
        }
        if (smalls >= 0) pending.push_back({smalls, job.offset});
    }
}
