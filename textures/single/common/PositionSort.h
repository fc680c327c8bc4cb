// Ordering of key lists (ramp entries, remap keys) by position: a selection sort in which a
// later entry displaces the current minimum only when its position is smaller by more than
// 1e-6, so entries whose positions are that close keep their list order. Quadratic, run once
// per frame on short lists.
#pragma once

#include <utility>

template <class Entry, class PositionOf>
void sortByPosition(Entry* entries, int count, PositionOf positionOf) {
    const float tolerance = 1e-6f;
    for (int first = 0; first < count; ++first) {
        int best = first;
        for (int j = first + 1; j < count; ++j)
            if (positionOf(entries[best]) - positionOf(entries[j]) > tolerance) best = j;
        if (best != first) std::swap(entries[first], entries[best]);
    }
}
