// The callbacks through which a smoothed face reads its patch: bounds, undisplaced limit
// points, limit tangents, displaced points, texture coordinates and the final triangles. Each is
// a stack object for one emit call; it writes into its face's arrays (which exist before the
// call), a box or the face's triangle list. Face is a SmoothedFace.
#pragma once

#include <cmath>

#include "geometry/smoothed/patch/SubdivPatchInterface.h"
#include "geometry/smoothed/Triangles.h"
#include "qutils/Boxes.h"

namespace QUtils {

// The two limit tangents of a grid vertex.
struct VertexTangents {
    Vector tangentU;
    Vector tangentV;
};

// Texture coordinates of a grid vertex and the matrix that maps object-space steps to texture
// steps (columns: the change per unit step along x, y and z).
struct UVWVertex {
    float uvw[3];
    float dUVWdP[9];
};

// The derivative matrix of texture coordinates with respect to object position at a vertex
// whose surface tangents are a, b and texture tangents c, d: D with D a = c, D b = d and D
// taking the surface normal to the texture normal; out holds D's columns (D x, D y, D z).
// Returns 0 (out untouched) when a and b are parallel.
int uvwDerivativeMatrix(const Vector& a, const Vector& b, const Vector& c, const Vector& d, float out[9]);

// a x b in double precision, rounded to single.
inline Vector crossDouble(const Vector& a, const Vector& b) {
    return Vector(float(double(a.y) * b.z - double(a.z) * b.y), float(double(a.z) * b.x - double(a.x) * b.z),
                  float(double(a.x) * b.y - double(a.y) * b.x));
}

// Extends a static box by every point (plain points only).
class StaticBBoxFinder final : public VertexCallback {
public:
    explicit StaticBBoxFinder(StaticBox* box) : box(box) {}
    void addVertex(const VectorPair&, const VectorPair&, const VectorPair&, const Vector&, int) override {}
    void addVertex(const Vector& p, const Vector&, const Vector&, const Vector&, int) override { box->add(p); }

private:
    StaticBox* box;
};

// Extends a moving box by each pair's base point (position at time 0) and velocity over
// [tStart, tEnd] (pairs only).
class MovingBBoxFinder final : public VertexCallback {
public:
    MovingBBoxFinder(float tStart, float tEnd, MovingBox* box) : tStart(tStart), tEnd(tEnd), box(box) {}
    void addVertex(const VectorPair& p, const VectorPair&, const VectorPair&, const Vector&, int) override {
        const Vector velocity = tEnd != tStart ? (p.second - p.first) / (tEnd - tStart) : Vector();
        box->position.add(p.first - velocity * tStart);
        box->velocity.add(velocity);
    }
    void addVertex(const Vector&, const Vector&, const Vector&, const Vector&, int) override {}

private:
    float tStart, tEnd;
    MovingBox* box;
};

// Stores the limit tangents.
template <class Face>
class NormalFinder final : public VertexCallback {
public:
    explicit NormalFinder(Face* face) : face(face) {}
    void addVertex(const VectorPair&, const VectorPair& tu, const VectorPair& tv, const Vector&, int i) override {
        face->tangents[0][i] = VertexTangents{tu.first, tv.first};
        face->tangents[1][i] = VertexTangents{tu.second, tv.second};
    }
    void addVertex(const Vector&, const Vector& tu, const Vector& tv, const Vector&, int i) override {
        face->tangents[0][i] = VertexTangents{tu, tv};
    }

private:
    Face* face;
};

// Stores the limit points before displacement.
template <class Face>
class OriginalPointsFinder final : public VertexCallback {
public:
    explicit OriginalPointsFinder(Face* face) : face(face) {}
    void addVertex(const VectorPair& p, const VectorPair&, const VectorPair&, const Vector&, int i) override {
        face->undisplacedPoints[0][i] = p.first;
        if (face->endPositions) face->undisplacedPoints[1][i] = p.second;
    }
    void addVertex(const Vector& p, const Vector&, const Vector&, const Vector&, int i) override {
        face->undisplacedPoints[0][i] = p;
    }

private:
    Face* face;
};

// A displacement that is not a finite number moves nothing, as on the displaced mesh.
inline float finiteDisplacement(float d) { return std::isfinite(d) ? d : 0.0f; }

// Moves each point along its limit normal by the displacement of its face parameter. The patch
// reads the moved points afterwards.
template <class Face>
class DisplacementFinder final : public VertexCallback {
public:
    DisplacementFinder(Face* face, int threadIndex) : face(face), threadIndex(threadIndex) {}
    void addVertex(const VectorPair& p, const VectorPair& tu, const VectorPair& tv, const Vector& uvw, int) override {
        const float delta = displacementAt(p.first, uvw);
        if (delta == 0.0f) return;
        VectorPair& q = const_cast<VectorPair&>(p);
        q.first += unitNormal(tu.first, tv.first) * delta;
        q.second += unitNormal(tu.second, tv.second) * delta;
    }
    void addVertex(const Vector& p, const Vector& tu, const Vector& tv, const Vector& uvw, int) override {
        const float delta = displacementAt(p, uvw);
        if (delta == 0.0f) return;
        const_cast<Vector&>(p) += unitNormal(tu, tv) * delta;
    }

private:
    float displacementAt(const Vector& p, const Vector& uvw) const {
        if (!face->displacement) return 0.0f;
        int triangle;
        float bary[3];
        face->controlPointOf(uvw.y, uvw.z, triangle, bary);
        Vector d;
        face->displacement->getDisplacement(d, threadIndex, triangle, bary, 0, face);
        (void)p;
        return finiteDisplacement(d.z);
    }
    static Vector unitNormal(const Vector& tu, const Vector& tv) {
        const Vector n = crossDouble(tu, tv);
        const float len = n.length();
        return len > 1e-12f ? n / len : n;
    }

    Face* face;
    int threadIndex;
};

// Texture coordinates and their derivative matrix per vertex, from a patch over the channel's
// own topology (plain points only).
template <class Face>
class UVWFinder final : public VertexCallback {
public:
    UVWFinder(Face* face, int channel) : face(face), channel(channel) {}
    void addVertex(const VectorPair&, const VectorPair&, const VectorPair&, const Vector&, int) override {}
    void addVertex(const Vector& p, const Vector& tu, const Vector& tv, const Vector&, int i) override {
        UVWVertex& record = face->channelVertices[channel][i];
        record.uvw[0] = p.x;
        record.uvw[1] = p.y;
        record.uvw[2] = p.z;
        const VertexTangents& t = face->tangents[0][i];
        if (!uvwDerivativeMatrix(t.tangentU, t.tangentV, tu, tv, record.dUVWdP))
            for (float& x : record.dUVWdP) x = 0.0f;
    }

private:
    Face* face;
    int channel;
};

// Makes the face's triangles: the grid points plus the control mesh's origin; a moving face's
// pairs give the positions at tStart and tEnd.
template <class Face>
class TriCallback final : public TriangleCallback {
public:
    explicit TriCallback(Face* face) : face(face), origin(face->controlMesh->origin) {}
    void addTriangle(const VectorPair* p, const VectorPair*, const VectorPair*, const Vector*, int t) override {
        const Vector p0[3] = {p[0].first + origin, p[1].first + origin, p[2].first + origin};
        const Vector p1[3] = {p[0].second + origin, p[1].second + origin, p[2].second + origin};
        make(p0, p1, t);
    }
    void addTriangle(const Vector* p, const Vector*, const Vector*, const Vector*, int t) override {
        const Vector p0[3] = {p[0] + origin, p[1] + origin, p[2] + origin};
        make(p0, p0, t);
    }

private:
    void make(const Vector p0[3], const Vector p1[3], int t) {
        const uint32_t id = uint32_t(face->firstTriangleId + t);
        if constexpr (Face::moving) {
            MovingTriangle* tri = createMovingTriangle(face->triangles, face, id);
            setupMotion(*tri, p0, p1, face->tStart, face->tEnd);
        } else {
            StaticTriangle* tri = createStaticTriangle(face->triangles, face, id);
            for (int k = 0; k < 3; ++k) tri->p[k] = p0[k];
            (void)p1;
        }
    }

    Face* face;
    Vector origin;
};

}  // namespace QUtils
