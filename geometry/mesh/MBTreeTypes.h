// Building blocks of the motion-blur tree: moving bounds, the tree node and the build records.
#pragma once

#include <cstdint>

#include "geometry/mesh/BuildList.h"
#include "geometry/mesh/SDTreeTypes.h"

namespace QUtils {

// Bounds of something that moves with a constant velocity over a time interval: a point x at
// time t lies inside when tmin <= t <= tmax and box.bmin <= x - velocity * t <= box.bmax.
struct MovingBounds {
    float velocity[3];
    TreeBox box;
    float tmin, tmax;

    // Box and interval 1e20 / -1e20, velocity 0: grows from nothing.
    static MovingBounds empty() { return {{0.0f, 0.0f, 0.0f}, TreeBox::empty(), 1e20f, -1e20f}; }

    // The same points described with velocity v: the box widens by the velocity difference
    // over the interval.
    MovingBounds rebased(const float v[3]) const {
        MovingBounds r = *this;
        for (int k = 0; k < 3; ++k) {
            const float d = velocity[k] - v[k];
            const float a = d * tmin, b = d * tmax;
            r.box.bmin[k] += a < b ? a : b;
            r.box.bmax[k] += a > b ? a : b;
            r.velocity[k] = v[k];
        }
        return r;
    }
    // Union of box and interval (the velocities must agree).
    void add(const MovingBounds& b) {
        box.add(b.box);
        if (b.tmin < tmin) tmin = b.tmin;
        if (b.tmax > tmax) tmax = b.tmax;
    }
    void intersect(const MovingBounds& b) {
        box.intersect(b.box);
        if (b.tmin > tmin) tmin = b.tmin;
        if (b.tmax < tmax) tmax = b.tmax;
    }
    // Dimension k: 0, 1, 2 space, 3 time.
    float lo(int k) const { return k < 3 ? box.bmin[k] : tmin; }
    float hi(int k) const { return k < 3 ? box.bmax[k] : tmax; }
    void setLo(int k, float value) { (k < 3 ? box.bmin[k] : tmin) = value; }
    void setHi(int k, float value) { (k < 3 ? box.bmax[k] : tmax) = value; }
    // Grows by point p at time t (p is the point itself, not shifted).
    void addAt(const float p[3], float t) {
        float q[3];
        for (int k = 0; k < 3; ++k) q[k] = p[k] - velocity[k] * t;
        box.add(q);
        if (t < tmin) tmin = t;
        if (t > tmax) tmax = t;
    }
};

// A node of the motion-blur tree. Inner nodes split space (kind 0, 1, 2: x, y, z) or time
// (kind timeSplit); their box moves with `velocity`. A null child holds no faces. A leaf holds
// its references' count and the first of its contiguous references.
struct MBTreeNode {
    static constexpr int32_t timeSplit = 3;
    static constexpr int32_t leafKind = 0x8000;

    int32_t kind = leafKind;
    float split = 0.0f;
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    union {
        MBTreeNode* left = nullptr;
        int32_t count;  // leaf
    };
    union {
        MBTreeNode* right = nullptr;
        const void* refs;  // leaf: the tree's face pointers
    };

    bool isLeaf() const { return kind == leafKind; }
};

// A face (or the part of it inside a node) waiting to be placed, with the face's own velocity.
struct MotionBuildRecord {
    void* face;
    MovingBounds bounds;
};

typedef BuildList<MotionBuildRecord> MotionBuildList;
extern template class BuildList<MotionBuildRecord>;

}  // namespace QUtils
