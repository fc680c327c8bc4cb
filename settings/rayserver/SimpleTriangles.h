// The triangles of the ray server: environment geometry handed over one triangle at a time.
// Static triangles live in the static triangle tree, moving ones in the motion-blur tree; the
// trees intersect them from their vertex data (StaticTriangleTree.h, MovingTriangleTree.h).
// Their own operations serve the core after a hit: the geometric normal, and the questions a
// leaf passes on to its owner (the geometry source's instance), which GeometryGenerator
// already forwards.
//
// owner is the object that handed the triangle over; primitiveId is the face id it gave the
// face (compared with a ray's skipID, written to the hit's hitID).
#pragma once

#include "qutils/DynamicPrimitive.h"

namespace QUtils {

class SimpleStaticTriangle : public GenericPrimitive {
public:
    static constexpr int primitiveType = 256;

    int getMemorySize() override { return static_cast<int>(sizeof(SimpleStaticTriangle)); }
    // (v1 - v0) x (v2 - v0), not normalised: its direction follows the vertex order.
    Vector* getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) override;
    Vector* getGeomNormal(Vector* out, const RayHit&) override;
    int getPrimitiveType() override { return primitiveType; }

    // Face type of the static tree (geometry/mesh/SDTree.h): records are boxed from the
    // vertices themselves, so a box always holds the vertices that the hit test reads.
    static constexpr bool boxFromCorners = true;
    void getCornerAndEdges(void*, float corner[3], float edge1[3], float edge2[3]) const;
    void getCorners(void*, float corners[3][3]) const;

    float v[3][3] = {};  // world-space vertices 0, 1, 2
};

// Vertices at the start and end times; once the motion-blur tree is built, vertices 1 and 2 of
// both samples hold the edges vertex 1 - vertex 0 and vertex 2 - vertex 0 (the tree stores them), which
// is what the normal and the tree's hit test read.
class SimpleMovingTriangle : public GenericPrimitive {
public:
    static constexpr int primitiveType = 512;

    int getMemorySize() override { return static_cast<int>(sizeof(SimpleMovingTriangle)); }
    // edge1 x edge2 at the ray's time (a bundle ray's time for the bundle form), the edges
    // interpolated between the two samples.
    Vector* getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) override;
    Vector* getGeomNormal(Vector* out, const RayHit& ray) override;
    int getPrimitiveType() override { return primitiveType; }

    // Where time lies within [t0, t1] (0 at t0); 0 when the interval is empty (t0 == t1).
    float fraction(float time) const;
    // Replaces vertices 1 and 2 of both samples by the edges from vertex 0, or back.
    void storeEdges();
    void storeVertices();

    // Face type of the motion-blur tree (geometry/mesh/MBTree.h): the corners at times 0 and 1
    // of the triangle's linear motion, extended beyond [t0, t1] where that is narrower.
    void getCorners(void*, float start[3][3], float end[3][3]) const;

    float v[2][3][3] = {};  // [sample: start, end][vertex][axis]
    float t0 = 0.0f;        // start and end time, fractions of the motion interval
    float t1 = 1.0f;
};

// The cross product of two single-precision edges with every product and difference in
// double precision, each component then rounded to single precision.
Vector triangleNormal(const float e1[3], const float e2[3]);

}  // namespace QUtils
