// The table of the stretches of a segment that lie inside the fog's gizmos: collected from the
// gizmos, sorted, and merged into disjoint intervals, each with the gizmo whose lights apply.
#pragma once

#include "qutils/Parameters.h"
#include "volumes/fog/FogGizmo.h"

namespace fog {

constexpr int maxIntervals = 256;

// Asks every gizmo of the list for its stretches of [p, q]; returns the record count (at most
// maxIntervals, whatever the gizmos report). Records with a bound that is not finite are dropped.
int collectIntervals(QUtils::QuilContext& rc, const QUtils::QuilPluginList& gizmos, const QUtils::Vector& p,
                     const QUtils::Vector& q, GizmoInterval* table);
// Sorts and merges records 0..n-1 in place; returns the new count. Overlapping stretches merge
// unless their gizmos light the fog differently (light_mode 1, 3 or 4), in which case the
// earlier stretch keeps its lights and the later one is cut around it.
int mergeIntervals(GizmoInterval* table, int n, int lightMode);

}  // namespace fog
