// A bit for each point of a small loop, in words of 64: the sets of points the small-loop ear
// clipper scans and keeps.
#pragma once

#include <cstdint>

namespace QUtils {
namespace ear {

template <int Words>
class PointMask {
public:
    static constexpr int kBits = 64 * Words;

    PointMask() = default;

    // The bits of points 0 to count - 1.
    static PointMask first(int count) {
        PointMask mask;
        for (int word = 0; word < Words; ++word) {
            const int inWord = count - 64 * word;
            mask.word_[word] = inWord >= 64 ? ~uint64_t(0) : inWord <= 0 ? 0 : (uint64_t(1) << inWord) - 1;
        }
        return mask;
    }

    bool has(int k) const { return word_[wordOf(k)] >> (k & 63) & 1; }
    void reset(int k) { word_[wordOf(k)] &= ~(uint64_t(1) << (k & 63)); }
    void assign(int k, bool on) {
        uint64_t& word = word_[wordOf(k)];
        word = (word & ~(uint64_t(1) << (k & 63))) | uint64_t(on) << (k & 63);
    }
    // The bits of the points from `at` on, to the end of its word.
    uint64_t bitsFrom(int at) const { return word_[wordOf(at)] >> (at & 63); }

    // Calls visit(k) for each point of the mask, in order.
    template <class Visit>
    void forEach(Visit&& visit) const {
        for (int word = 0; word < Words; ++word)
            for (uint64_t bits = word_[word]; bits; bits &= bits - 1) visit(64 * word + __builtin_ctzll(bits));
    }

private:
    static int wordOf(int k) { return Words == 1 ? 0 : k >> 6; }

    uint64_t word_[Words] = {};
};

}  // namespace ear
}  // namespace QUtils
