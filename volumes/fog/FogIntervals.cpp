#include "volumes/fog/FogIntervals.h"

#include <algorithm>
#include <cmath>

#include "volumes/fog/FogLights.h"

namespace fog {

using namespace QUtils;

namespace {

constexpr double minLength = 1e-6;
constexpr double splitGap = 1e-8;

bool before(const GizmoInterval& a, const GizmoInterval& b) {
    return a.start < b.start || (a.start == b.start && a.end < b.end);
}

// Moves the records of table[from, to) whose bounds are both finite to the front of that range
// and returns the end of the kept ones. The sort needs comparable bounds: NaN orders nothing.
int keepFinite(GizmoInterval* table, int from, int to) {
    auto finite = [](const GizmoInterval& r) { return std::isfinite(r.start) && std::isfinite(r.end); };
    return int(std::stable_partition(table + from, table + to, finite) - table);
}

bool lightsConflict(const GizmoInterval& a, const GizmoInterval& b, int lightMode) {
    if (a.gizmo == b.gizmo || lightMode == NoLights || lightMode == Override) return false;
    return !sameLightSet(a.gizmo ? a.gizmo->getLights() : nullptr, b.gizmo ? b.gizmo->getLights() : nullptr);
}

}  // namespace

int collectIntervals(QuilContext& rc, const QuilPluginList& gizmos, const Vector& p, const Vector& q,
                     GizmoInterval* table) {
    // Records a gizmo claims but does not write read as empty stretches, not stale memory.
    for (int i = 0; i < maxIntervals; ++i) table[i] = GizmoInterval{0.0, 0.0, nullptr, 0};
    int n = 0;
    for (int i = 0; i < gizmos.getCount() && n < maxIntervals; ++i) {
        EnvFogGizmoInterface* gizmo = EnvFogGizmoInterface::of(gizmos[i]);
        if (!gizmo) continue;
        const int room = maxIntervals - n;
        const int crossings = gizmo->getIntervals(rc, p, q, table + n, room);
        // A gizmo that reports more than it had room for cannot push the count past the table.
        if (crossings >= 1) n = keepFinite(table, n, n + std::min(room, crossings / 2));
    }
    return n;
}

int mergeIntervals(GizmoInterval* table, int n, int lightMode) {
    if (n < 2) return n;
    std::sort(table, table + n, before);
    // Final records go to the front; the records not yet walked are table[next..n-1], sorted.
    int finals = 0;
    GizmoInterval current = table[0];
    int next = 1;
    while (next < n) {
        GizmoInterval& r = table[next];
        if (r.end - r.start < minLength) {
            ++next;
            continue;
        }
        if (!(current.end > r.start)) {
            table[finals++] = current;
            current = r;
            ++next;
            continue;
        }
        if (!lightsConflict(current, r, lightMode)) {
            current.end = std::max(current.end, r.end);
            ++next;
            continue;
        }
        if (r.end >= current.end) {
            r.start = current.end;  // walked again
            continue;
        }
        // r lies inside current: current ends at r's start, r and current's rest follow.
        const int live = finals + 1 + (n - next);
        if (live >= maxIntervals) {
            current.end = r.start;
            r.end = r.start;
            table[finals++] = current;
            current = r;
            ++next;
            continue;
        }
        const GizmoInterval middle{r.start + splitGap, r.end, r.gizmo, r.reserved};
        const GizmoInterval rest{r.end + splitGap, current.end, current.gizmo, current.reserved};
        current.end = r.start;
        table[finals++] = current;
        // Close the gap between the final records and those still to walk, then add the pieces.
        const int waiting = n - next - 1;
        std::copy(table + next + 1, table + n, table + finals);
        table[finals + waiting] = middle;
        table[finals + waiting + 1] = rest;
        n = finals + waiting + 2;
        std::sort(table + finals, table + n, before);
        current = table[finals];
        next = finals + 1;
    }
    table[finals++] = current;
    return finals;
}

}  // namespace fog
