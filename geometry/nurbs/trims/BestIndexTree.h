// The best of a changing set of indices 0..n-1, each with a key, kept in a complete binary tree
// of winners' keys: changing one index's key costs at most log n comparisons, reading the best
// none.
#pragma once

#include <cstddef>
#include <vector>

namespace QUtils {

// Key: copyable, telling its index by index(), with a strict total order by operator< (the best
// is the least) and operator== for equal keys. A default Key takes no part: its index is -1,
// and it orders after every key that takes part.
template <class Key>
class BestIndexTree {
public:
    BestIndexTree() = default;
    explicit BestIndexTree(int count) { reset(count); }

    // No index takes part, of count, in the storage the tree has.
    void reset(int count) {
        leaves_ = 1;
        while (leaves_ < static_cast<size_t>(count)) leaves_ *= 2;
        nodes_.assign(2 * leaves_, Key{});
    }

    // The same, then each index i < count takes part with keyOf(i) (a default Key for none),
    // set in one pass up from the leaves: count keys cost count comparisons.
    template <class KeyOf>
    void reset(int count, const KeyOf& keyOf) {
        reset(count);
        for (int i = 0; i < count; ++i) nodes_[leaves_ + static_cast<size_t>(i)] = keyOf(i);
        for (size_t node = leaves_ - 1; node >= 1; --node) nodes_[node] = winner(nodes_[2 * node], nodes_[2 * node + 1]);
    }

    // Index key.index() takes part with this key (call again when its key changes).
    void update(const Key& key) { set(key.index(), key); }
    void remove(int i) { set(i, Key{}); }
    // The best index taking part, or -1.
    int best() const { return nodes_[1].index(); }

private:
    // Above the first node whose winner stays as it was, nothing changes.
    void set(int i, const Key& leaf) {
        size_t node = leaves_ + static_cast<size_t>(i);
        nodes_[node] = leaf;
        for (node /= 2; node >= 1; node /= 2) {
            const Key& won = winner(nodes_[2 * node], nodes_[2 * node + 1]);
            if (won == nodes_[node]) return;
            nodes_[node] = won;
        }
    }

    static const Key& winner(const Key& a, const Key& b) { return b < a ? b : a; }

    size_t leaves_ = 1;
    std::vector<Key> nodes_;
};

}  // namespace QUtils
