// The best of a changing set of indices 0..n-1, each with a key, kept in a complete tree of
// winners' keys with four children a node, on one cache line for 16-byte keys: changing one
// index's key costs at most log4 n steps of three comparisons, setting the key it has nothing.
// Changes wait until the best is read (or a few have gathered) and go up the tree together, so
// that the nodes above indices changed at one step (neighbours in the loop, most often near each
// other) are looked at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace QUtils {

// Key: copyable, telling its index by index(), with a strict total order by Less (the best is
// the least) and operator== for equal keys. A default Key takes no part: its index is -1, and it
// orders after every key that takes part.
template <class Key, class Less = std::less<Key>>
class BestIndexTree {
public:
    BestIndexTree() = default;
    explicit BestIndexTree(int count) { reset(count); }

    // No index takes part, of count, in the storage the tree has.
    void reset(int count) {
        pendingCount_ = 0;
        firstLeafGroup_ = 0;
        size_t leaves = 1;
        while (leaves < static_cast<size_t>(count)) {
            leaves *= kArity;
            firstLeafGroup_ = firstLeafGroup_ * kArity + 1;
        }
        groups_.assign(firstLeafGroup_ + (std::max(count, 1) + kArity - 1) / kArity, Group{});
    }

    // Index key.index() takes part with this key (call again when its key changes).
    void update(const Key& key) { place(key.index(), key); }
    void remove(int i) { place(i, Key{}); }
    // The key index i takes part with; a default Key where it takes none.
    const Key& key(int i) const { return groups_[firstLeafGroup_ + static_cast<size_t>(i) / kArity].keys[i % kArity]; }
    // The best index taking part, or -1.
    int best() {
        if (pendingCount_ > 0) climb();
        return groups_[0].keys[0].index();
    }

private:
    static constexpr int kArity = 4;
    // A node's children, on a cache line of their own for 16-byte keys: node p's are group p + 1,
    // and group g's parent is node g - 1. Group 0 holds the root alone.
    struct alignas(64) Group {
        Key keys[kArity];
    };
    // Changes held before they are taken up the tree: a step of the clipper changes a few.
    static constexpr int kPending = 16;

    Key& at(size_t node) { return groups_[node / kArity].keys[node % kArity]; }
    Key& leaf(int i) { return const_cast<Key&>(key(i)); }

    void place(int i, const Key& key) {
        Key& kept = leaf(i);
        if (kept == key) return;
        kept = key;
        if (firstLeafGroup_ == 0) return;  // the leaf is the root
        if (pendingCount_ == kPending) climb();
        pending_[pendingCount_++] = firstLeafGroup_ + static_cast<size_t>(i) / kArity - 1;
    }

    // The nodes above the changed leaves, one level at a time, each once; above a node whose
    // winner stays as it was, nothing changes.
    void climb() {
        size_t* const nodes = pending_;
        int count = pendingCount_;
        pendingCount_ = 0;
        // std::sort: a hand-written insertion sort takes fewer instructions and 1-5% more time.
        std::sort(nodes, nodes + count);
        // Parents of nodes in order are in order, so each level's duplicates are neighbours.
        while (count > 0) {
            int kept = 0;
            size_t last = SIZE_MAX;
            for (int k = 0; k < count; ++k) {
                const size_t node = nodes[k];
                if (node == last) continue;
                last = node;
                const Key won = winner(groups_[node + 1]);
                Key& held = at(node);
                if (won == held) continue;
                held = won;
                if (node > 0) nodes[kept++] = node / kArity - 1;
            }
            count = kept;
        }
    }

    // Picks by address, which the compiler selects without a branch.
    static const Key& better(const Key& a, const Key& b) { return *(Less()(b, a) ? &b : &a); }
    static_assert(kArity == 4, "winner() takes four children");
    static Key winner(const Group& group) {
        return better(better(group.keys[0], group.keys[1]), better(group.keys[2], group.keys[3]));
    }

    std::vector<Group> groups_;
    size_t firstLeafGroup_ = 0;
    size_t pending_[kPending];
    int pendingCount_ = 0;
};

}  // namespace QUtils
