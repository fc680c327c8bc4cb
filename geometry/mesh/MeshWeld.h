// Welding of coincident vertices: vertices within a threshold of one another on every axis
// are mapped to one representative. The representative depends on the sort order, so the sort
// is part of the result.
#pragma once

#include <vector>

#include "qutils/Types.h"

// Sorts order[start..end] (inclusive) in place by one coordinate of the vertices it names:
// middle element as pivot, elements with a key equal to the pivot's end up after it.
// Worst case O(n log^2 n).
void sortByCoordinate(int* order, int start, int end, const QUtils::Vector* vertices, int axis);
// The same with a budget of key reads for the plain partition scans, after which the rest of the
// range is sorted on a sequence tree (WeldSortTree.h); sortByCoordinate gives 32 n log2 n.
void sortByCoordinateBudgeted(int* order, int start, int end, const QUtils::Vector* vertices, int axis,
                              long long scanBudget);

// Fills remap (one entry per vertex) and answers true when some vertex was welded to
// another; answers false and leaves remap empty otherwise (also for a negative threshold).
bool weldVertices(const QUtils::Vector* vertices, int numVertices, float threshold, std::vector<int>& remap);
