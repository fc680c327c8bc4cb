// The best of a changing set of indices 0..n-1 by a caller's order, kept in a complete binary
// tree of winners: changing one index's standing costs log n comparisons, reading the best none.
#pragma once

#include <cstddef>
#include <vector>

namespace QUtils {

// Better(a, b) is true when index a goes before index b; it must be a strict total order.
template <class Better>
class BestIndexTree {
public:
    BestIndexTree(int count, Better better) : better_(better) {
        while (leaves_ < static_cast<size_t>(count)) leaves_ *= 2;
        winner_.assign(2 * leaves_, -1);
    }

    // Index i takes part with its standing now (call again after its standing changes).
    void update(int i) { set(i, i); }
    void remove(int i) { set(i, -1); }
    // The best index taking part, or -1.
    int best() const { return winner_[1]; }

private:
    void set(int i, int value) {
        size_t node = leaves_ + static_cast<size_t>(i);
        winner_[node] = value;
        for (node /= 2; node >= 1; node /= 2) {
            const int a = winner_[2 * node], b = winner_[2 * node + 1];
            winner_[node] = a < 0 ? b : b < 0 ? a : better_(b, a) ? b : a;
        }
    }

    Better better_;
    size_t leaves_ = 1;
    std::vector<int> winner_;
};

}  // namespace QUtils
