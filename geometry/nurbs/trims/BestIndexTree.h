// The best of a changing set of indices 0..n-1, each with a key, kept in a complete binary tree
// of winners that hold their keys: changing one index's key costs log n comparisons, reading the
// best none.
#pragma once

#include <cstddef>
#include <vector>

namespace QUtils {

// Key: copyable, with a strict total order by operator< (the best is the least).
template <class Key>
class BestIndexTree {
public:
    explicit BestIndexTree(int count) {
        while (leaves_ < static_cast<size_t>(count)) leaves_ *= 2;
        nodes_.assign(2 * leaves_, Node{});
    }

    // Index i takes part with this key (call again when its key changes).
    void update(int i, const Key& key) { set(i, Node{key, i}); }
    void remove(int i) { set(i, Node{}); }
    // The best index taking part, or -1.
    int best() const { return nodes_[1].index; }

private:
    struct Node {
        Key key{};
        int index = -1;
    };

    // Above the first node whose winner stays as it was, nothing changes.
    void set(int i, const Node& leaf) {
        size_t node = leaves_ + static_cast<size_t>(i);
        nodes_[node] = leaf;
        for (node /= 2; node >= 1; node /= 2) {
            const Node &a = nodes_[2 * node], &b = nodes_[2 * node + 1];
            const Node& winner = a.index < 0 ? b : b.index < 0 ? a : b.key < a.key ? b : a;
            Node& held = nodes_[node];
            if (winner.index == held.index && !(winner.key < held.key) && !(held.key < winner.key)) return;
            held = winner;
        }
    }

    size_t leaves_ = 1;
    std::vector<Node> nodes_;
};

}  // namespace QUtils
