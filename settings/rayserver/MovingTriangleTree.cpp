/*
 * Builds a tree over moving triangles and finds a ray's closest hit in it at the ray's time. The
 * triangles switch between two forms: vertices while the base class builds from appendFaceRecords,
 * edges for the leaf tests afterwards. buildTree keeps that order and edgesStored records the
 * current form. Both intersect methods run the same walk and differ only in the leaf test they
 * hand it.
 */
#include "settings/rayserver/MovingTriangleTree.h"

#include <algorithm>

#include "settings/rayserver/TriangleHit.h"

namespace QUtils {

// The box is kept in a frame moving with the mean velocity of the three corners, so shared motion
// does not enlarge it. Corners move linearly, so the two ends of the interval bound them. If all
// corners move by 2 in x, one starting at 1 gives 1 + 1 - 1 = 1 at t = 0.5.
MovingBounds triangleMotionBounds(const float start[3][3], const float end[3][3], float a, float b) {
    MovingBounds bounds = MovingBounds::empty();
    for (int k = 0; k < 3; ++k)
        bounds.velocity[k] = ((end[0][k] - start[0][k]) + (end[1][k] - start[1][k]) + (end[2][k] - start[2][k])) / 3.0f;
    for (int i = 0; i < 3; ++i)
        for (const float t : {a, b}) {
            float p[3];
            for (int k = 0; k < 3; ++k) p[k] = start[i][k] + t * (end[i][k] - start[i][k]) - t * bounds.velocity[k];
            bounds.box.add(p);
        }
    bounds.tmin = a;
    bounds.tmax = b;
    return bounds;
}

void MovingTriangleTree::setParams(const RayServerParams& params) {
    maxDepth = params.maxLevels;
    leafFactor = params.faceLevelCoef;
    minLeafSize = params.minLeafSize;
}

void MovingTriangleTree::appendFaceRecords(MotionBuildList& list, MovingBounds& bounds) {
    static const float still[3] = {0.0f, 0.0f, 0.0f};
    Sequence<SimpleMovingTriangle>::Cursor cursor = faces.begin();
    while (SimpleMovingTriangle* triangle = faces.next(cursor)) {
        const float a = std::max(0.0f, triangle->t0);
        const float b = std::min(1.0f, triangle->t1);
        // An interval of 1.2 to 1.5 gives a = 1.2 and b = 1 and is dropped; a single instant, a
        // equal to b, stays.
        if (!(a <= b)) continue;
        float start[3][3], end[3][3];
        triangle->getCorners(faceSource, start, end);
        const MotionBuildRecord record{triangle, triangleMotionBounds(start, end, a, b)};
        list.push(record);
        // Each record has its own velocity, so the boxes are brought to a common frame at rest
        // before they are joined.
        bounds.add(record.bounds.rebased(still));
    }
}

void MovingTriangleTree::setEdges(bool edges) {
    // Converting twice would take edges for vertices, so a store already in the wanted form is
    // left alone.
    if (edges == edgesStored) return;
    Sequence<SimpleMovingTriangle>::Cursor cursor = faces.begin();
    while (SimpleMovingTriangle* triangle = faces.next(cursor)) edges ? triangle->storeEdges() : triangle->storeVertices();
    edgesStored = edges;
}

int MovingTriangleTree::buildTree(ProgressCallback* progress, ThreadManager* threadManager) {
    setEdges(false);  // the build reads vertices
    try {
        // The qualified call reaches the base build; a virtual one would come back here through
        // the override and never end.
        MBTree::build(progress, threadManager);
        setEdges(true);
    } catch (...) {
        root = nullptr;  // its triangles may hold vertices: nothing is hit until a build succeeds
        throw;
    }
    const int n = getNumFaces();
    return n < 1 ? n : 1;
}

void MovingTriangleTree::build(ProgressCallback* progress, ThreadManager* threadManager) {
    buildTree(progress, threadManager);
}

void MovingTriangleTree::freeTree() {
    MBTree::freeTree();
    // Faces added from here on count as vertices, so the next build does not convert them back.
    edgesStored = false;
}

int MovingTriangleTree::intersect(RayServerRay& ray) const {
    return walk(ray, fastestMovingLeafTest());
}

int MovingTriangleTree::intersectPortable(RayServerRay& ray) const {
    return walk(ray, testMovingLeafPortable);
}

int MovingTriangleTree::walk(RayServerRay& ray, MovingLeafTest testLeaf) const {
    if (!root) return 0;
    const double origin[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    double start = ray.tmin;
    // A hit the ray already carries limits the search: tmax 100 with hitDistance 40 ends at 40.
    double end = std::min(ray.tmax, ray.hitDistance);
    ray.segmentStart = start;
    ray.segmentEnd = end;
    if (!rayserver::clipToBox(ray, origin, rootBounds.box, start, end)) return 0;

    // Every waiting entry is the far child of an inner node on the way down: fewer than the
    // depth.
    rayserver::WalkEntry<MBTreeNode> stack[2 * (depthLimit + 1) + 5];
    int top = 0;
    int found = 0;
    const float time = ray.time;
    const MBTreeNode* node = root;
    do {
        while (node && !node->isLeaf()) {
            ++ray.nodeVisits;
            if (node->kind == MBTreeNode::timeSplit) {
                // Only one side covers the ray's time, so nothing is stacked and the interval
                // stays; a time equal to the split goes left.
                node = node->split < time ? node->right : node->left;
                continue;
            }
            // Both children may be walked: ask for them while the step is worked out.
            __builtin_prefetch(node->left);
            __builtin_prefetch(node->right);
            // In the node's frame, which moves with its velocity.
            const int axis = node->kind;
            // The node's motion is taken off the origin instead of moving the plane. With origin
            // 10, velocity 4 and time 0.5 the origin becomes 8; a split at 12 and invDir 0.5 then
            // give d = 2.
            const double moved = origin[axis] - static_cast<double>(time * node->velocity[axis]);
            const double inv = ray.invDir[axis];
            const double d = (static_cast<double>(node->split) - moved) * inv;
            // A ray running down the axis meets the right child first, so the near and far
            // children swap.
            node = inv < 0.0 ? rayserver::stepAcross(d, node->right, node->left, stack, top, start, end)
                             : rayserver::stepAcross(d, node->left, node->right, stack, top, start, end);
        }
        // An empty child is null: it is neither tested nor counted as a visit.
        if (node) {
            ++ray.nodeVisits;
            double lo, hi;
            rayserver::leafInterval(ray, start, end, 1e-4, lo, hi);
            if (testLeaf(*node, ray, origin, ray.flags & cullMask, lo, hi)) {
                // The leaf test has drawn hi in to the new hit, and the rest of the walk need not
                // look beyond it.
                end = hi;
                found = 1;
            }
        }
    } while (rayserver::popWaiting(stack, top, ray, node, start, end));
    ray.segmentEnd = std::min(ray.segmentEnd, ray.hitDistance);
    return found;
}

}  // namespace QUtils
