// A corner's place in the ear clipper's order, shared by its paths for small and large loops.
#pragma once

#include <cstdint>

namespace QUtils {
namespace ear {

// What a corner is now, best first: a clean ear (no sliver, and its diagonal runs along no other
// point, which would be left to make one); a sliver with a side hardly longer than its height; an
// ear that leaves a sliver of points along one edge; one whose corner or diagonal passes nearly
// through a loop point; or none.
enum class Standing : uint8_t { Clean, Needle, Sliver, NearlyOnDiagonal, Blocked, Reflex, Gone };

// An ear's place in the order: ears whose diagonal leaves no loop point inside it by the trim
// predicates first (such a point would be a corner inside the edges beside it); then by standing;
// within one, lower rank first: the squared length of the diagonal, so that the ears stay small
// and each finds few points near it; for ears nearly on a point, how far the nearest lies off the
// diagonal, negated, so that the nearest goes last; then by index.
struct EarKey {
    double rank = 0.0;
    int index = -1;
    Standing standing = Standing::Gone;
    bool pointInside = false;  // a loop point, clipped or not, inside the diagonal by the trim predicates
    bool operator<(const EarKey& o) const {
        if (pointInside != o.pointInside) return o.pointInside;
        if (standing != o.standing) return standing < o.standing;
        if (rank != o.rank) return rank < o.rank;
        return index < o.index;
    }
    bool operator==(const EarKey& o) const {
        return index == o.index && standing == o.standing && rank == o.rank && pointInside == o.pointInside;
    }
};

}  // namespace ear
}  // namespace QUtils
