// The welding sort (sortByCoordinate's quicksort: middle element as pivot, strictly smaller keys
// moved to the front in scan order) simulated step by step on a balanced sequence tree. A
// partition step moves whole blocks of consecutive elements that fall on one side of the pivot,
// at O(log n) per block, so a step costs O((1 + the smaller side) log n) and the whole sort
// O(n log^2 n) on every input, also where the plain scan degrades (many equal keys, pivots near
// a range's end). The order it leaves is exactly the plain sort's.
#pragma once

#include "qutils/Types.h"

// Sorts order[start..end] (inclusive) by one coordinate of the vertices it names.
void sortByCoordinateTree(int* order, int start, int end, const QUtils::Vector* vertices, int axis);
