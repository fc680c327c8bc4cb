// A corner's place in the ear clipper's order, shared by its paths for small and large loops.
#pragma once

#include <cstdint>
#include <cstring>

namespace QUtils {
namespace ear {

// What a corner is now, best first: a clean ear (no sliver, and its diagonal runs along no other
// point, which would be left to make one); a sliver with a side hardly longer than its height; an
// ear that leaves a sliver of points along one edge; one whose corner or diagonal passes nearly
// through a loop point; or none.
// Gone is all three bits of the key's standing, so that a gone corner's key, all ones, orders
// after every other.
enum class Standing : uint8_t { Clean, Needle, Sliver, NearlyOnDiagonal, Blocked, Reflex, Gone = 7 };

// An ear's place in the order: ears whose diagonal leaves no loop point inside it by the trim
// predicates first (such a point would be a corner inside the edges beside it); then by standing;
// within one, lower rank first: the squared length of the diagonal, so that the ears stay small
// and each finds few points near it; for ears nearly on a point, how far the nearest lies off the
// diagonal, negated, so that the nearest goes last; then by index.
// Packed into two words compared as one number, high word first, so that the ranking's many
// comparisons are two integer ones: from the top, whether a point lies inside, the standing, the
// rank's bits turned so that their order is its value's, and the index.
class EarKey {
public:
    // A gone corner's: index -1, after every other key.
    EarKey() : high_(~uint64_t(0)), low_(~uint64_t(0)) {}
    EarKey(double rank, int index, Standing standing, bool pointInside) {
        const uint64_t ordered = orderedBits(rank);
        high_ = uint64_t(pointInside) << 63 | uint64_t(standing) << 60 | ordered >> 4;
        low_ = ordered << 60 | uint32_t(index);
    }
    double rank() const { return rankOf(high_ << 4 | low_ >> 60); }
    int index() const { return int32_t(uint32_t(low_)); }
    Standing standing() const { return Standing(high_ >> 60 & 7); }
    bool pointInside() const { return high_ >> 63; }
    bool operator<(const EarKey& o) const { return high_ < o.high_ || (high_ == o.high_ && low_ < o.low_); }
    bool operator==(const EarKey& o) const { return high_ == o.high_ && low_ == o.low_; }
    // The same order without branches, for comparisons whose outcome is all but random, as in a
    // tree of winners; a scan for the least, whose outcome mostly stays, runs faster on branches.
    // Two words: compared as one 128-bit number they take fewer instructions but more time.
    struct BranchlessLess {
        bool operator()(const EarKey& a, const EarKey& b) const {
            return (a.high_ < b.high_) | ((a.high_ == b.high_) & (a.low_ < b.low_));
        }
    };

private:
    static constexpr uint64_t kSign = uint64_t(1) << 63;
    // Negative values' bits reversed, positive values' above them: -0 counts as 0, as it compares.
    static uint64_t orderedBits(double rank) {
        const double value = rank + 0.0;
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits ^ (uint64_t(int64_t(bits) >> 63) | kSign);
    }
    static double rankOf(uint64_t ordered) {
        const uint64_t bits = ordered ^ (~uint64_t(int64_t(ordered) >> 63) | kSign);
        double rank;
        std::memcpy(&rank, &bits, sizeof rank);
        return rank;
    }

    uint64_t high_, low_;
};

}  // namespace ear
}  // namespace QUtils
