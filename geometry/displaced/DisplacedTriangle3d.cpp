/*
 * Turns mesh faces into grids of small displaced triangles, as dense as the displacement
 * function's edge rates ask. A static face runs splitDisplacedPiece once to count its pieces and
 * reserve ids, then again to create them as grids or as deferred triangles that split when
 * expanded themselves. A grid samples the function at its vertices, blends between two resolutions
 * and stores the world positions for expandGrid. A moving face stays one grid, with positions at
 * time 0 and their change to time 1. freeChildren undoes an expansion and returns its bytes.
 */
#include "geometry/displaced/DisplacedTriangle3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "framework/plugin/Allocation.h"
#include "framework/plugin/WarnOnce.h"

namespace QUtils {

namespace {

Vector interp(const Vector v[3], const Vector& w) { return v[0] * w.x + v[1] * w.y + v[2] * w.z; }

float largest(const float r[3]) { return std::max(r[0], std::max(r[1], r[2])); }

// A diagonal under 1e-6 counts as empty, and so does one that is not a number, because the test is
// negated.
bool emptyRange(const Vector& lo, const Vector& hi) { return !((hi - lo).lengthSqr() >= 1e-12f); }

void padBox(StaticBox& box) {
    for (int k = 0; k < 3; ++k) {
        box.pmax[k] += (std::fabs(box.pmax[k]) + 1.0f) * 1e-5f;
        box.pmin[k] -= (std::fabs(box.pmin[k]) + 1.0f) * 1e-5f;
    }
}

void widen(Vector& lo, Vector& hi, const Vector& d) {
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], d[k]);
        hi[k] = std::max(hi[k], d[k]);
    }
}

// The world point of local displacement d at point pos with normal nrm, in the frame of the
// undivided face's edges e1, e2.
Vector displaced(const Vector& pos, const Vector& nrm, const Vector& e1, const Vector& e2, const Vector& d) {
    return pos + nrm * d.z + e1 * d.x + e2 * d.y;
}

// Local displacement of vertex (i, j) as a grid of resolution m would give it, from the values
// sampled at resolution n.
Vector resampled(const Vector* local, int n, int m, int i, int j) {
    if (m == n) return local[gridVertexIndex(i, j, n)];
    int nc = n, ic = i, jc = j, shift = 0;
    const int target = std::max(m, 1);
    // Halves the grid down to m, moving to the coarse cell that holds the vertex. n = 8, m = 2 and
    // vertex (3, 1) give shift = 2, cell (0, 0), fx = 0.75 and fy = 0.25: three quarters of the
    // sample at (4, 0) plus one quarter of the one at (0, 4).
    while (nc > target) {
        nc >>= 1;
        ic >>= 1;
        jc >>= 1;
        ++shift;
    }
    // A grid finer than n has no samples here, so the vertex keeps its own.
    if (shift == 0) return local[gridVertexIndex(i, j, n)];
    const float scale = float(1 << shift);
    const float fx = float(i) / scale - float(ic), fy = float(j) / scale - float(jc);
    auto at = [&](int ci, int cj) {
        // Neighbours past the border are pulled back into the triangle i + j <= nc, since ic + 1
        // and jc + 1 can leave it.
        cj = std::min(std::max(cj, 0), nc);
        ci = std::min(std::max(ci, 0), nc - cj);
        return local[gridVertexIndex(ci << shift, cj << shift, n)];
    };
    // A coarse cell has two flat triangles; the second is interpolated from its far corner: fx =
    // fy = 0.75 weighs that corner 0.5 and the other two 0.25.
    if (fx + fy <= 1.0f) {
        const Vector c00 = at(ic, jc);
        return c00 + (at(ic + 1, jc) - c00) * fx + (at(ic, jc + 1) - c00) * fy;
    }
    const Vector c11 = at(ic + 1, jc + 1);
    return c11 + (at(ic, jc + 1) - c11) * (1.0f - fx) + (at(ic + 1, jc) - c11) * (1.0f - fy);
}

// The vertex's displacement blended between the two grid resolutions around its local rate,
// so that grids of different resolutions meet along shared edges.
Vector blendedDisplacement(const Vector* local, int n, const float rates[3], int i, int j) {
    const float a = float(i) / float(n), b = float(j) / float(n), c = 1.0f - a - b;
    // rates follow edges 0-1, 1-2 and 2-0, and each edge is weighted by the inverse of the weight
    // that vanishes on it. On edge 0-1 b is 0, so away from the corners wb = 1e18 outweighs the
    // rest and the rate is rates[0] alone; a neighbour with the same rate on that edge gets the
    // same blend.
    const float wa = a > 0.0f ? 1.0f / a : 1e18f, wb = b > 0.0f ? 1.0f / b : 1e18f, wc = c > 0.0f ? 1.0f / c : 1e18f;
    float rate = (rates[2] * wa + rates[0] * wb + rates[1] * wc) / (wa + wb + wc);
    if (!(rate >= 1.0f)) rate = 1.0f;
    const float k = std::log(rate) / std::log(2.0f);
    const float l = std::floor(k), f = k - l;
    // A rate of 6 has k = 2.585 and blends 41.5% of resolution 4 with 58.5% of resolution 8. The
    // cap of 30 keeps the shift within an int.
    const int lo = 1 << std::min(int(l), 30), hi = 1 << std::min(int(l) + 1, 30);
    return resampled(local, n, lo, i, j) * (1.0f - f) + resampled(local, n, hi, i, j) * f;
}

// One bit per vertex, with one byte added to cover the remainder: 45 vertices take 6 bytes.
int waterBytes(int n) { return gridVertexCount(n) / 8 + 1; }

// Counts the pieces of a split.
class CountTrisCb : public DisplacementSubdivCallback {
public:
    explicit CountTrisCb(StaticDisplacementFunc* func) : func(func) {}
    void emit(const float*, const Vector*, int) override { ++count; }
    // Asks the same question as EmitTrisCb, so both passes split alike and the reserved ids match
    // the pieces.
    float edgeRate(const Vector& a, const Vector& b) override { return func->getEdgeRate(a, b); }
    StaticDisplacementFunc* func;
    int count = 0;
};

// Creates the pieces of a split as children of the triangle.
class EmitTrisCb : public DisplacementSubdivCallback {
public:
    EmitTrisCb(StaticDisplacedTriangle& tri, int threadIndex) : tri(tri), threadIndex(threadIndex) {}
    void emit(const float rates[3], const Vector corners[3], int asGrid) override {
        const int id = tri.firstChildID + count++;
        Vector pos[3], nrm[3], faceBary[3];
        for (int k = 0; k < 3; ++k) {
            pos[k] = interp(tri.p, corners[k]);
            nrm[k] = interp(tri.n, corners[k]);
            // tri may itself be a piece, so weights within it are carried over to the undivided
            // face, which is what the displacement function is given.
            faceBary[k] = interp(tri.bary, corners[k]);
        }
        if (asGrid) {
            StaticDisplacedSubTriangle* g = tri.grids.push();
            g->emitter = &tri;
            g->primitiveID = id;
            g->init(tri.func, rates, pos, nrm, faceBary, threadIndex, tri.face);
        } else {
            StaticDisplacedTriangle* d = tri.deferred.push();
            d->parent = &tri;
            d->primitiveID = id;
            d->faceIndex = tri.faceIndex;
            d->func = tri.func;
            d->face = tri.face;
            for (int k = 0; k < 3; ++k) {
                d->p[k] = pos[k];
                d->n[k] = nrm[k];
                d->bary[k] = faceBary[k];
            }
        }
    }
    float edgeRate(const Vector& a, const Vector& b) override { return tri.func->getEdgeRate(a, b); }
    StaticDisplacedTriangle& tri;
    int threadIndex;
    int count = 0;
};

}  // namespace

int gridResolutionFor(float rate) {
    if (!(rate > 1.0f)) return 1;
    // Rounds the rate up to a power of two: 5 has q = 2.32, t becomes 3 and the result is 8,
    // unless that passes the cap.
    const float q = std::log(rate) / std::log(2.0f);
    int t = int(std::min(q, 30.0f));
    if (float(t) != q) ++t;
    // t can reach 31 for huge rates, so the test shifts by 30 at most; rates past the limit are
    // logged once and get the largest grid.
    if ((1 << std::min(t, 30)) <= kMaxGridResolution) return 1 << t;
    static WarnOnce logged;
    if (logged.first())
        debugPrintf("Displacement grid resolution for edge rate %g capped at %i\n", double(rate), kMaxGridResolution);
    return kMaxGridResolution;
}

// Recurses on corner weights b relative to p, so a piece can be mapped to positions, normals or
// face weights alike; what happens to a finished piece is up to the callback.
void splitDisplacedPiece(DisplacementSubdivCallback& cb, const Vector p[3], const Vector b[3], int depth,
                         int fourWay) {
    Vector w[3];
    for (int k = 0; k < 3; ++k) w[k] = interp(p, b[k]);
    // Order matters: edges 0-1, 1-2, 2-0 are what blendedDisplacement expects.
    const float rates[3] = {saneRate(cb.edgeRate(w[0], w[1])), saneRate(cb.edgeRate(w[1], w[2])),
                            saneRate(cb.edgeRate(w[2], w[0]))};
    const float m = largest(rates);
    // The depth limit ends the recursion even where the rate does not fall as pieces get smaller.
    if (m <= kGridRateLimit || depth >= kMaxSplitDepth) {
        cb.emit(rates, b, 1);
        return;
    }
    // Still very dense below kDeferDepth: the piece is left whole and splits when its own
    // generateChildren runs, which keeps this expansion small.
    if (depth > kDeferDepth && m >= kDeferRate) {
        cb.emit(rates, b, 0);
        return;
    }
    if (fourWay) {
        const Vector m01 = (b[0] + b[1]) * 0.5f, m12 = (b[1] + b[2]) * 0.5f, m20 = (b[2] + b[0]) * 0.5f;
        const Vector pieces[4][3] = {{b[0], m01, m20}, {b[1], m12, m01}, {b[2], m20, m12}, {m01, m12, m20}};
        for (const auto& piece : pieces) splitDisplacedPiece(cb, p, piece, depth + 1, fourWay);
        return;
    }
    const float l01 = (w[1] - w[0]).length(), l12 = (w[2] - w[1]).length(), l20 = (w[0] - w[2]).length();
    // Rotates the corners until the longest edge is q[0]-q[1]; rotating, unlike swapping, keeps
    // the winding. Lengths 3, 5 and 4 for edges 0-1, 1-2 and 2-0 start at b[1], and a tie with
    // edge 0-1 keeps that edge.
    Vector q[3] = {b[0], b[1], b[2]};
    if (l20 > std::max(l01, l12)) {
        q[0] = b[2], q[1] = b[0], q[2] = b[1];
    } else if (l12 > l01) {
        q[0] = b[1], q[1] = b[2], q[2] = b[0];
    }
    const Vector mq = (q[0] + q[1]) * 0.5f;
    const Vector first[3] = {q[0], mq, q[2]}, second[3] = {mq, q[1], q[2]};
    splitDisplacedPiece(cb, p, first, depth + 1, fourWay);
    splitDisplacedPiece(cb, p, second, depth + 1, fourWay);
}

// ---------------------------------------------------------------------------------------------
// StaticDisplacedTriangle

StaticDisplacedTriangle::~StaticDisplacedTriangle() {
    grids.clear();
    deferred.clear();
}

// The unnamed float array is ignored, because the split measures the edges itself. The face refers
// to itself as the undivided one, with unit weights at its corners.
void StaticDisplacedTriangle::init(StaticDisplacementFunc* f, const Vector pos[3], const Vector nrm[3],
                                   const float*, GenericPrimitive* par, int id, int index) {
    func = f;
    parent = par;
    primitiveID = id;
    faceIndex = index;
    for (int k = 0; k < 3; ++k) {
        p[k] = pos[k];
        n[k] = nrm[k];
    }
    bary[0] = Vector(1, 0, 0);
    bary[1] = Vector(0, 1, 0);
    bary[2] = Vector(0, 0, 1);
    face = this;
    firstChildID = -1;
}

void StaticDisplacedTriangle::getBBox(StaticBox& out) {
    Vector lo, hi;
    func->getMinDisplacement(lo);
    func->getMaxDisplacement(hi);
    const float l = std::max(hi.x, hi.y);
    StaticBox box;
    for (int k = 0; k < 3; ++k)
        for (float h : {lo.z, hi.z}) {
            const Vector c = p[k] + n[k] * h;
            box.add(c + Vector(l, l, l));
            box.add(c - Vector(l, l, l));
        }
    out = box;
}

void StaticDisplacedTriangle::splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) {
    // Cuts the box at the plane without clipping the shape, so a half can be larger than what lies
    // in it.
    lower = upper = bbox();
    lower.pmax[axis] = value;
    upper.pmin[axis] = value;
}

int StaticDisplacedTriangle::generateChildren(DynamicRaycaster* raycaster, int threadIndex) {
    const Vector corners[3] = {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)};
    const int fourWay = func->splitsInFour();
    // Counted and reserved on the first expansion; a later one after freeChildren reuses the same
    // ids. That relies on the function giving the same edge rates again, since more pieces would
    // run past the block.
    if (firstChildID == -1) {
        CountTrisCb count(func);
        splitDisplacedPiece(count, p, corners, 0, fourWay);
        firstChildID = raycaster->reserveIds(count.count);
    }
    EmitTrisCb emit(*this, threadIndex);
    splitDisplacedPiece(emit, p, corners, 0, fourWay);
    grids.forEach([&](StaticDisplacedSubTriangle& g) { raycaster->addPrimitive(threadIndex, &g, this, g.primitiveID); });
    deferred.forEach([&](StaticDisplacedTriangle& d) { raycaster->addPrimitive(threadIndex, &d, this, d.primitiveID); });
    return kStaticDisplacedSubTriangleBytes * grids.count + kStaticDisplacedTriangleBytes * deferred.count;
}

int StaticDisplacedTriangle::freeChildren(DynamicRaycaster* raycaster, int threadIndex) {
    // Children leave the raycaster while they still exist, and the bytes are taken before the
    // lists are cleared.
    grids.forEach([&](StaticDisplacedSubTriangle& g) { raycaster->releasePrimitive(threadIndex, &g); });
    deferred.forEach([&](StaticDisplacedTriangle& d) { raycaster->releasePrimitive(threadIndex, &d); });
    const int bytes = kStaticDisplacedSubTriangleBytes * grids.count + kStaticDisplacedTriangleBytes * deferred.count;
    grids.clear();
    deferred.clear();
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// StaticDisplacedSubTriangle

StaticDisplacedSubTriangle::~StaticDisplacedSubTriangle() {
    triangles.clear();
    freeVertices();
}

void StaticDisplacedSubTriangle::freeVertices() {
    delete[] grid.vertices;
    delete[] grid.waterBits;
    grid.vertices = nullptr;
    grid.waterBits = nullptr;
}

int StaticDisplacedSubTriangle::vertexBytes(int n, bool water) {
    return int(sizeof(Vector)) * gridVertexCount(n) + (water ? waterBytes(n) : 0);
}

void StaticDisplacedSubTriangle::init(StaticDisplacementFunc* f, const float r[3], const Vector pos[3],
                                      const Vector nrm[3], const Vector faceBary[3], int threadIndex,
                                      StaticDisplacedTriangle* undivided) {
    func = f;
    face = undivided;
    for (int k = 0; k < 3; ++k) {
        p[k] = pos[k];
        n[k] = nrm[k];
        bary[k] = faceBary[k];
        rates[k] = r[k];
        grid.corners[k] = faceBary[k];
    }
    box.makeEmpty();
    // The edges are those of the undivided face, so pieces of one face displace sideways in the
    // same frame and can meet at their borders.
    const Vector e1 = face->p[1] - face->p[0], e2 = face->p[2] - face->p[0];
    Vector lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    // Presampling visits the grid's vertices for a box fitted to this piece; otherwise the
    // function's minimum and maximum are applied at the three corners.
    if (func->needsPresampling()) {
        func->beginProgress("Presampling displacement...");
        const int res = gridResolutionFor(largest(rates));
        for (int j = 0; j <= res && !func->isAborted(); ++j)
            for (int i = 0; i <= res - j; ++i) {
                const float a = float(i) / float(res), b = float(j) / float(res);
                const Vector w(1.0f - a - b, a, b);
                const Vector fb = interp(bary, w), point = interp(p, w);
                Vector d;
                func->getDisplacement(d, threadIndex, face->faceIndex, fb.y, fb.z, point);
                widen(lo, hi, d);
                box.add(displaced(point, interp(n, w), e1, e2, d));
            }
        func->endProgress();
    } else {
        func->getMinDisplacement(lo);
        func->getMaxDisplacement(hi);
        for (int k = 0; k < 3; ++k) {
            box.add(displaced(p[k], n[k], e1, e2, lo));
            box.add(displaced(p[k], n[k], e1, e2, hi));
        }
    }
    // With constant displacement the result is linear across the piece, so a single triangle
    // represents it: rates of 1 give resolution 1.
    if (emptyRange(lo, hi)) rates[0] = rates[1] = rates[2] = 1.0f;
    padBox(box);
    grid.firstMicroID = -1;
    grid.vertices = nullptr;
    grid.waterBits = nullptr;
    grid.resolution = 0;
}

int StaticDisplacedSubTriangle::generateChildren(DynamicRaycaster* raycaster, int threadIndex) {
    if (func->isAborted()) return 0;
    const float water = func->getWaterLevel(threadIndex);
    const int res = gridResolutionFor(largest(rates));
    const int count = gridVertexCount(res);
    freeVertices();
    grid.resolution = res;
    std::unique_ptr<Vector[]> local(new Vector[size_t(count)]);
    // The parentheses clear the bits, since the loop below can only set them.
    if (water > kNoWaterLevel) grid.waterBits = new uint8_t[size_t(waterBytes(res))]();
    const Vector e1 = face->p[1] - face->p[0], e2 = face->p[2] - face->p[0];
    for (int j = 0; j <= res; ++j) {
        if (func->isAborted()) {
            // An abort drops the half-filled arrays, so no triangles are built from them, and a
            // null grid.vertices makes freeChildren count 0 bytes for them.
            freeVertices();
            return 0;
        }
        for (int i = 0; i <= res - j; ++i) {
            const float a = float(i) / float(res), b = float(j) / float(res);
            const Vector w(1.0f - a - b, a, b);
            const Vector fb = interp(bary, w);
            const int index = gridVertexIndex(i, j, res);
            func->getDisplacement(local[index], threadIndex, face->faceIndex, fb.y, fb.z, interp(p, w));
            // Index 10 sets bit 2 of byte 1. The test uses the sampled height before blending.
            if (grid.waterBits && local[index].z >= water) grid.waterBits[index >> 3] |= uint8_t(1u << (index & 7));
        }
    }
    grid.vertices = new Vector[size_t(count)];
    // A second pass, because blending a vertex reads samples from elsewhere in the grid, which
    // must be complete.
    for (int j = 0; j <= res; ++j) {
        if (func->isAborted()) {
            freeVertices();
            return 0;
        }
        for (int i = 0; i <= res - j; ++i) {
            const float a = float(i) / float(res), b = float(j) / float(res);
            const Vector w(1.0f - a - b, a, b);
            const Vector d = blendedDisplacement(local.get(), res, rates, i, j);
            grid.vertices[gridVertexIndex(i, j, res)] = displaced(interp(p, w), interp(n, w), e1, e2, d);
        }
    }
    return vertexBytes(res, grid.waterBits != nullptr) + expandGrid(raycaster, threadIndex);
}

int StaticDisplacedSubTriangle::freeChildren(DynamicRaycaster* raycaster, int threadIndex) {
    // Measured before freeVertices, which clears the pointers that the size depends on; the
    // triangles go before the vertices they were built from.
    const int bytes = grid.vertices ? vertexBytes(grid.resolution, grid.waterBits != nullptr) : 0;
    const int gridBytes = collapseGrid(raycaster, threadIndex);
    freeVertices();
    return bytes + gridBytes;
}

Vector* StaticDisplacedSubTriangle::getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) {
    return getGeomNormal(out, bundleRay(rays, hits, rayIndex));
}

Vector* StaticDisplacedSubTriangle::getGeomNormal(Vector* out, const RayHit& ray) {
    auto* hit = static_cast<StaticGridTriangle*>(const_cast<void*>(ray.hitPrimitive));
    if (hit) hit->getGeomNormal(out, ray);
    return out;
}

namespace {

// The displaced surface's normal from differences of the displacement over the footprint
// around the face point with weights (w0, w1, w2), in the face frame e1, e2, n.
template <class Displace>
Vector normalFromDifferences(const Vector& point, Vector n, const Vector& e1, const Vector& e2, float footprint,
                             Displace displace) {
    if (n.length() > 1e-12f) n = n / n.length();
    const double nx = n.x, ny = n.y, nz = n.z;
    auto crossWith = [&](double ax, double ay, double az) {
        return Vector(float(ny * az - nz * ay), float(nz * ax - nx * az), float(nx * ay - ny * ax));
    };
    // Builds a tangent from an arbitrary direction; the second direction takes over when the first
    // is nearly parallel to n.
    Vector t = crossWith(0.643782, 0.98432, 0.324632);
    if (t.lengthSqr() < 1e-12f) t = crossWith(0.432902, 0.43223, 0.908953);
    t = normalize(t);
    Vector b = normalize(QUtils::cross(n, t));
    t = t * footprint;
    b = b * footprint;
    // The inverse expresses a world offset in e1, e2 and n, so its x and y are the steps in face
    // coordinates.
    Matrix m(e1, e2, n);
    m.makeInverse();
    auto at = [&](const Vector& o) {
        const Vector uv = m * o;
        return displace(uv.x, uv.y, point + o);
    };
    const Vector dt = at(t) - at(-t), db = at(b) - at(-b);
    // Difference of the displaced points at +t and -t: the step 2t plus the change in
    // displacement. On a constant displacement the result is 4 t x b, which points along n with
    // length 0.04 for a footprint of 0.1, so callers must not expect a unit vector and footprint
    // must not be 0.
    const Vector tp = e1 * dt.x + e2 * dt.y + n * dt.z + t * 2.0f;
    const Vector bp = e1 * db.x + e2 * db.y + n * db.z + b * 2.0f;
    return QUtils::cross(tp, bp);
}

}  // namespace

Vector StaticDisplacedSubTriangle::displacedNormal(const RayRecord& hit, float footprint, int threadIndex) {
    // Works on the undivided face and not the piece, so w, the point and the edges share one
    // coordinate system.
    const Vector w = grid.faceCoordinates(microIndex(hit), hit.hitBary);
    const Vector point = interp(face->p, w);
    Vector nrm;
    func->getNormal(nrm, threadIndex, face->faceIndex, w.y, w.z);
    const Vector e1 = face->p[1] - face->p[0], e2 = face->p[2] - face->p[0];
    return normalFromDifferences(point, nrm, e1, e2, footprint, [&](float du, float dv, const Vector& moved) {
        Vector d;
        func->getDisplacement(d, threadIndex, face->faceIndex, w.y + du, w.z + dv, moved);
        return d;
    });
}

// ---------------------------------------------------------------------------------------------
// MovingDisplacedTriangle

MovingDisplacedTriangle::~MovingDisplacedTriangle() {
    triangles.clear();
    freeVertices();
}

void MovingDisplacedTriangle::freeVertices() {
    delete[] allocation;
    allocation = nullptr;
    grid.vertices = grid.changes = nullptr;
    grid.waterBits = nullptr;
}

int MovingDisplacedTriangle::vertexBytes(int n, bool water) {
    return 2 * int(sizeof(Vector)) * gridVertexCount(n) + (water ? waterBytes(n) : 0);
}

void MovingDisplacedTriangle::init(MovingDisplacementFunc* f, const float r[3], const Vector p0[3],
                                   const Vector p1[3], const Vector n0[3], const Vector n1[3], float t0, float t1,
                                   int threadIndex, GenericPrimitive* par, int id, int index) {
    func = f;
    parent = par;
    primitiveID = id;
    faceIndex = index;
    const float span = t1 - t0;
    for (int k = 0; k < 3; ++k) {
        rates[k] = r[k];
        // Stored as base + t velocity with base at time 0, so that corners can be evaluated at
        // times 0 and 1 below even if the interval is another one; a zero span holds the face
        // still.
        velPos[k] = span != 0.0f ? (p1[k] - p0[k]) / span : Vector();
        velNormal[k] = span != 0.0f ? (n1[k] - n0[k]) / span : Vector();
        basePos[k] = p0[k] - velPos[k] * t0;
        baseNormal[k] = n0[k] - velNormal[k] * t0;
    }
    const int res = gridResolutionFor(largest(rates));
    box = MovingBox();
    box.t0 = t0;
    box.t1 = t1;
    Vector lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    for (int j = 0; j <= res; ++j)
        for (int i = 0; i <= res - j; ++i) {
            const float a = float(i) / float(res), b = float(j) / float(res);
            const Vector w(1.0f - a - b, a, b);
            Vector world[2];
            for (int tau = 0; tau < 2; ++tau) {
                const float time = float(tau);
                const Vector c[3] = {cornerAt(0, time), cornerAt(1, time), cornerAt(2, time)};
                const Vector nn[3] = {normalAt(0, time), normalAt(1, time), normalAt(2, time)};
                const Vector point = interp(c, w);
                Vector d;
                func->getDisplacement(d, threadIndex, faceIndex, a, b, point, time);
                widen(lo, hi, d);
                world[tau] = displaced(point, interp(nn, w), c[1] - c[0], c[2] - c[0], d);
            }
            box.position.add(world[0]);
            // Differences between times 0 and 1 are velocities per unit of time: 2 at time 0 and 5
            // at time 1 give 3.
            box.velocity.add(world[1] - world[0]);
        }
    if (emptyRange(lo, hi)) rates[0] = rates[1] = rates[2] = 1.0f;
    padBox(box.position);
    padBox(box.velocity);
    grid = GridData();
    grid.resolution = 0;
}

int MovingDisplacedTriangle::generateChildren(DynamicRaycaster* raycaster, int threadIndex) {
    const float water = func->getWaterLevel(threadIndex);
    const int res = gridResolutionFor(largest(rates));
    const int count = gridVertexCount(res);
    freeVertices();
    grid.resolution = res;
    const bool withWater = water > kNoWaterLevel;
    // One block holds positions, changes and water bits in that order, and freeVertices deletes it
    // whole. For 45 vertices the changes start at vector 45 and the bits after vector 89; the
    // vectors come first so that the bytes do not upset their alignment.
    allocation = new char[size_t(vertexBytes(res, withWater))]();
    grid.vertices = reinterpret_cast<Vector*>(allocation);
    grid.changes = grid.vertices + count;
    grid.waterBits = withWater ? reinterpret_cast<uint8_t*>(grid.changes + count) : nullptr;
    std::unique_ptr<Vector[]> local0(new Vector[size_t(count)]), local1(new Vector[size_t(count)]);
    // No abort test: the moving displacement function has none, and the face expands fully.
    for (int j = 0; j <= res; ++j)
        for (int i = 0; i <= res - j; ++i) {
            const float a = float(i) / float(res), b = float(j) / float(res);
            const Vector w(1.0f - a - b, a, b);
            const int index = gridVertexIndex(i, j, res);
            for (int tau = 0; tau < 2; ++tau) {
                const float time = float(tau);
                const Vector c[3] = {cornerAt(0, time), cornerAt(1, time), cornerAt(2, time)};
                func->getDisplacement(tau ? local1[index] : local0[index], threadIndex, faceIndex, a, b,
                                      interp(c, w), time);
            }
            // One bit serves the whole motion and follows the height at time 0.
            if (grid.waterBits && local0[index].z >= water) grid.waterBits[index >> 3] |= uint8_t(1u << (index & 7));
        }
    for (int j = 0; j <= res; ++j)
        for (int i = 0; i <= res - j; ++i) {
            const float a = float(i) / float(res), b = float(j) / float(res);
            const Vector w(1.0f - a - b, a, b);
            Vector world[2];
            for (int tau = 0; tau < 2; ++tau) {
                const float time = float(tau);
                const Vector c[3] = {cornerAt(0, time), cornerAt(1, time), cornerAt(2, time)};
                const Vector nn[3] = {normalAt(0, time), normalAt(1, time), normalAt(2, time)};
                const Vector d = blendedDisplacement(tau ? local1.get() : local0.get(), res, rates, i, j);
                world[tau] = displaced(interp(c, w), interp(nn, w), c[1] - c[0], c[2] - c[0], d);
            }
            const int index = gridVertexIndex(i, j, res);
            grid.vertices[index] = world[0];
            grid.changes[index] = world[1] - world[0];
        }
    return vertexBytes(res, withWater) + expandGrid(raycaster, threadIndex);
}

int MovingDisplacedTriangle::freeChildren(DynamicRaycaster* raycaster, int threadIndex) {
    const int gridBytes = collapseGrid(raycaster, threadIndex);
    const int bytes = allocation ? vertexBytes(grid.resolution, grid.waterBits != nullptr) : 0;
    freeVertices();
    return bytes + gridBytes;
}

Vector* MovingDisplacedTriangle::getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) {
    return getGeomNormal(out, bundleRay(rays, hits, rayIndex));
}

Vector* MovingDisplacedTriangle::getGeomNormal(Vector* out, const RayHit& ray) {
    auto* hit = static_cast<MovingGridTriangle*>(const_cast<void*>(ray.hitPrimitive));
    if (hit) hit->getGeomNormal(out, ray);
    return out;
}

Vector* MovingDisplacedTriangle::getNormalBundle(Vector*, const RayBundle&, const HitBundle&, uint8_t) {
    throw std::logic_error("Not implemented!");
}

Vector MovingDisplacedTriangle::displacedNormal(const RayRecord& hit, float footprint, int threadIndex) {
    const float time = hit.time;
    // Ids count up from firstMicroID: hitID 507 with firstMicroID 500 is small triangle 7.
    const Vector w = grid.faceCoordinates(int(hit.hitID) - grid.firstMicroID, hit.hitBary);
    // The face is taken at the ray's time, so the frame and the displacement match the moment of
    // the hit.
    const Vector c[3] = {cornerAt(0, time), cornerAt(1, time), cornerAt(2, time)};
    const Vector point = interp(c, w);
    Vector nrm;
    func->getNormal(nrm, threadIndex, faceIndex, w.y, w.z, time);
    return normalFromDifferences(point, nrm, c[1] - c[0], c[2] - c[0], footprint,
                                 [&](float du, float dv, const Vector& moved) {
                                     Vector d;
                                     func->getDisplacement(d, threadIndex, faceIndex, w.y + du, w.z + dv, moved, time);
                                     return d;
                                 });
}

}  // namespace QUtils
