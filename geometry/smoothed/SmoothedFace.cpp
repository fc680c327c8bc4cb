/*
 * Turns one mesh face into triangles on demand and answers shading and texture queries on them.
 * prepare must come first: it stores the corner rings, edge levels and boundary that the later
 * steps read. computeBounds refines a temporary patch just to measure the box; expand refines
 * another to emit triangles and fill the per-vertex arrays. Shading queries map a hit triangle
 * back to its grid index through firstTriangleId and read those arrays. Texture queries use
 * separate rings per map channel, built under channelLock and published through channelDone.
 * Displaced faces keep tangents and channel data across collapses, while other faces drop them in
 * freeChildren.
 */
#include "geometry/smoothed/SmoothedFace.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include "geometry/mesh/DeleteArray.h"
#include "geometry/smoothed/patch/SubdivPatches.h"

namespace QUtils {

// A count of 5 gives 3, because 4 < 5 <= 8. The limit of 30 keeps the shift within a 32-bit signed
// int, so counts above 2^30 also give 30.
int edgeLevelOf(int count) {
    int k = 0;
    while (k < 30 && (1 << k) < count) ++k;
    return k;
}

namespace {

void emptyFaceBox(StaticBox& box) { box.makeEmpty(); }
void emptyFaceBox(MovingBox& box) {
    box.position.makeEmpty();
    box.velocity.makeEmpty();
}

// Vectors shorter than 1e-6 come back unchanged instead of being divided by a length near zero. In
// a weighted sum of normals such a vector then contributes almost nothing.
Vector unitUnlessShort(const Vector& n) {
    const float len = n.length();
    return len >= 1e-6f ? n / len : n;
}

// The normal of a vertex's tangents: unit length unless the tangents are nearly parallel.
Vector tangentNormal(const VertexTangents& t) { return unitUnlessShort(crossDouble(t.tangentU, t.tangentV)); }

// Step along direction (du, dv) that stays inside the face around (u, v), at most 0.001.
float centredStep(bool quad, float u, float v, float du, float dv) {
    // A centred difference samples both ahead and behind, so the step must fit the room on each
    // side. A parameter that does not change returns 1, which the final cap of 0.001 overrides.
    auto bound = [](float room0, float room1, float d) {
        if (d == 0.0f) return 1.0f;
        const float a = std::fabs(d);
        return std::min(room0 / a, room1 / a);
    };
    float h;
    if (quad) {
        h = std::min(bound(1.0f - u, u, du), bound(1.0f - v, v, dv));
    } else {
        // The third weight, 1 - u - v, changes by at most |du| + |dv| per unit step, so dividing
        // by that sum is a cautious bound. With u = 0.2, v = 0.3 and direction (1, -1) it gives
        // 0.5 / 2 = 0.25, although that weight does not change at all.
        const float s = std::fabs(du) + std::fabs(dv);
        const float w = s == 0.0f ? 1.0f : (1.0f - u - v) / s;
        const float hu = du == 0.0f ? 1.0f : u / std::fabs(du);
        const float hv = dv == 0.0f ? 1.0f : v / std::fabs(dv);
        h = std::min({w, hu, hv});
    }
    // The result is 0 when the point lies on a border that the direction crosses; displacedNormal
    // tests for this and switches to a one-sided difference.
    return std::min(h, 0.001f);
}

// The largest step (at most 0.001) from (u, v) along (du, dv) that stays inside the face.
float oneSidedStep(bool quad, float u, float v, float du, float dv) {
    // Only the side being moved towards matters here: 1 - x when rising, x when falling. From u =
    // 0.9 with du = 2 the room is 0.1 / 2 = 0.05.
    auto room = [](float x, float dx) {
        if (dx > 0.0f) return (1.0f - x) / dx;
        if (dx < 0.0f) return x / -dx;
        return 1.0f;
    };
    float h;
    if (quad) {
        h = std::min(room(u, du), room(v, dv));
    } else {
        // On a triangle it is enough to keep the three weights from going below 0: they sum to 1,
        // so none can then exceed 1.
        auto low = [](float x, float dx) { return dx < 0.0f ? x / -dx : 1.0f; };
        const float dw = -(du + dv);
        h = std::min({low(u, du), low(v, dv), low(1.0f - u - v, dw)});
    }
    return std::min(h, 0.001f);
}

float clampToUnit(float x) { return std::min(std::max(x, 0.0f), 1.0f); }

}  // namespace

template <class Tri, class Box>
SmoothedFace<Tri, Box>::SmoothedFace() {
    emptyFaceBox(bbox);
}

template <class Tri, class Box>
SmoothedFace<Tri, Box>::~SmoothedFace() {
    triangles.clear();
    freeChannelData();
    for (int k = 0; k < 2; ++k) {
        delete[] tangents[k];
        delete[] undisplacedPoints[k];
    }
    for (CornerRing& ring : cornerRings) ring.freeMem();
}

template <class Tri, class Box>
int SmoothedFace<Tri, Box>::vertexCount() const {
    return isQuad ? QuadSubdivPatch<Vector>::getNumVertices(level) : TriSubdivPatch<Vector>::getNumVertices(level);
}

template <class Tri, class Box>
int SmoothedFace<Tri, Box>::triangleCount() const {
    // Each level splits a triangle into four, and a quadrilateral starts from two. At level 3 that
    // is 64 triangles for a triangle and 128 for a quadrilateral.
    return (isQuad ? 2 : 1) << (2 * level);
}

template <class Tri, class Box>
int SmoothedFace<Tri, Box>::prepare(const SmoothedFaceSetup& s) {
    // An id of -1 means that no range is reserved yet; generateChildren reserves one on the first
    // expansion.
    firstTriangleId = -1;
    this->owner = s.owner;
    this->primitiveId = uint32_t(s.primitiveId);
    isQuad = s.isQuad ? 1 : 0;
    tStart = s.tStart;
    tEnd = s.tEnd;
    displacement = s.displacement;
    controlMesh = s.controlMesh;
    smoothBits = s.smoothBits;
    endPositions = s.endPositions;
    faceIndex = s.faceIndex;
    numChannels = s.numChannels;
    channelMeshes = s.channelMeshes;
    channelSmoothBits = s.channelSmoothBits;
    channelVertices = nullptr;
    channelBoundary = nullptr;

    const int corners = isQuad ? 4 : 3;
    level = 0;
    for (int i = 0; i < corners; ++i) {
        edgeLevels[i] = edgeLevelOf(s.edgeCounts[i]);
        // The whole grid takes the level of its finest edge. Edge counts 4, 8 and 3 give levels 2,
        // 3 and 2, so the face is refined to level 3.
        level = std::max(level, edgeLevels[i]);
    }
    CornerRing* rings[4] = {&cornerRings[0], &cornerRings[1], &cornerRings[2], &cornerRings[3]};
    // This also fills cornerBoundary, which isDegenerate reads, so it has to run before the test
    // below that keeps degenerate faces out of the shared rings.
    gatherPatchRings(*controlMesh, faceIndex, corners, rings, cornerBoundary);
    sharedCorners = SharedPatchCorners();
    if (s.sharedRings && !isDegenerate())
        s.sharedRings->addPatch(corners, edgeLevels, cornerRings, cornerBoundary, sharedCorners);
    int bytes = 0;
    for (const CornerRing& ring : cornerRings) bytes += 8 * ring.capacity();
    // A displaced face needs its tangents before any expansion, because computeBounds already runs
    // the normal finder to displace the patch. Both allocations return 0 when the arrays exist, so
    // bytes are not counted twice.
    if (displacement) bytes += allocChannelData() + allocTangents();

    return bytes;
}

template <class Tri, class Box>
ScratchPatch SmoothedFace<Tri, Box>::createPatch(bool withPairs, const ControlMesh& mesh, const CornerRing* rings,
                                                const int* boundary, const Vector* end,
                                                const VertexSmoothBits* bits, const SharedPatchCorners* shared) const {
    return ScratchPatch(isQuad, withPairs, mesh.vertices, edgeLevels, rings, boundary, end, bits, shared);
}

template <class Tri, class Box>
void SmoothedFace<Tri, Box>::computeBounds(int threadIndex) {
    // The box is reset first, so a degenerate face ends up with an empty one. A moving box still
    // gets its time interval in that case.
    emptyFaceBox(bbox);
    if constexpr (moving) {
        bbox.t0 = tStart;
        bbox.t1 = tEnd;
    }
    if (isDegenerate()) return;
    const ScratchPatch patch = createPatch(moving, *controlMesh, cornerRings, cornerBoundary, endPositions,
                                              smoothBits, &sharedCorners);
    patch->subdivide();
    if (displacement) {
        // Tangents and normals come from the undisplaced surface, so both must be ready before the
        // displacement finder moves the points. The box finders run last and therefore enclose the
        // displaced points.
        patch->computeTangents();
        NormalFinder<SmoothedFace> normals(this);
        patch->emitVertices(normals);
        DisplacementFinder<SmoothedFace> displace(this, threadIndex);
        patch->emitVertices(displace);
    }
    // Patch positions are relative to the mesh origin, so the finished box is shifted by it. A
    // moving box shifts only its position part, since a constant offset adds nothing to velocity,
    // and an empty box is left as it is.
    const Vector origin = controlMesh->origin;
    if constexpr (moving) {
        MovingBBoxFinder finder(tStart, tEnd, &bbox);
        patch->emitVertices(finder);
        if (!bbox.position.isEmpty()) {
            bbox.position.pmin += origin;
            bbox.position.pmax += origin;
        }
    } else {
        StaticBBoxFinder finder(&bbox);
        patch->emitVertices(finder);
        if (!bbox.isEmpty()) {
            bbox.pmin += origin;
            bbox.pmax += origin;
        }
    }
}

template <class Tri, class Box>
void SmoothedFace<Tri, Box>::splitBBox(int axisCode, float position, Box& left, Box& right) {
    // Both halves start as the full box and are then trimmed to meet at the plane. With an axis
    // code that names no axis, both stay whole.
    left = right = bbox;
    if constexpr (moving) {
        // The low two bits pick the axis and bit 2 picks velocity instead of position. Code 5
        // therefore splits the velocity box on axis 1, while codes 3 and 7 leave both halves
        // untouched.
        const int axis = axisCode & 3;
        if (axis > 2) return;
        StaticBox& l = (axisCode & 4) ? left.velocity : left.position;
        StaticBox& r = (axisCode & 4) ? right.velocity : right.position;
        l.pmax[axis] = position;
        r.pmin[axis] = position;
    } else {
        if (axisCode < 0 || axisCode > 2) return;
        left.pmax[axisCode] = position;
        right.pmin[axisCode] = position;
    }
}

// ---------------------------------------------------------------------------------------------
// Expansion and collapse

template <class Tri, class Box>
int SmoothedFace<Tri, Box>::generateChildren(DynamicRaycaster* raycaster, int threadIndex) {
    // Displaced faces got their channel data in prepare; other faces get it here and lose it again
    // in freeChildren. The id range reserved below survives a collapse, so a later expansion
    // reuses the same ids.
    int bytes = displacement ? 0 : allocChannelData();
    // Every triangle and grid vertex gets an identifier of its own, reserved once.
    if (firstTriangleId == -1) firstTriangleId = raycaster->reserveIds(std::max(vertexCount(), triangleCount()));
    // A degenerate face adds no triangles, but its channel data is already allocated and counted,
    // and freeChildren gives those bytes back.
    if (isDegenerate()) return bytes;
    bytes += expand(threadIndex);
    numTriangles = 0;
    triangles.forEach([&](Tri& t) {
        raycaster->addPrimitive(threadIndex, &t, static_cast<GenericPrimitive*>(t.owner), int(t.primitiveId));
        ++numTriangles;
    });
    return bytes + numTriangles * int(sizeof(Tri));
}

template <class Tri, class Box>
int SmoothedFace<Tri, Box>::expand(int threadIndex) {
    int bytes = 0;
    const ScratchPatch patch = createPatch(endPositions != nullptr, *controlMesh, cornerRings, cornerBoundary,
                                              endPositions, smoothBits, &sharedCorners);
    patch->subdivide();
    // The undisplaced points are saved before displacement moves the patch, because
    // displacedNormal needs the smooth surface underneath.
    if (displacement) {
        bytes += allocUndisplacedPoints();
        OriginalPointsFinder<SmoothedFace> original(this);
        patch->emitVertices(original);
    }
    patch->computeTangents();
    if (displacement) {
        DisplacementFinder<SmoothedFace> displace(this, threadIndex);
        patch->emitVertices(displace);
    }
    // Triangles are emitted after the displacement pass so that they take the displaced positions.
    TriCallback<SmoothedFace> make(this);
    patch->emitTriangles(make);
    // Without displacement the tangent arrays exist only from here until freeChildren, and they
    // must be in place before the normal finder runs on the next lines.
    if (!displacement) bytes += allocTangents();
    NormalFinder<SmoothedFace> normals(this);
    patch->emitVertices(normals);
    return bytes;
}

template <class Tri, class Box>
int SmoothedFace<Tri, Box>::freeChildren(DynamicRaycaster* raycaster, int threadIndex) {
    // The raycaster was given pointers to these triangles, so each one is released before the list
    // that holds them is cleared.
    triangles.forEach([&](Tri& t) { raycaster->releasePrimitive(threadIndex, &t); });
    triangles.clear();
    int bytes = numTriangles * int(sizeof(Tri));
    numTriangles = 0;
    const int v = vertexCount();
    const int samples = endPositions ? 2 : 1;
    // The byte counts mirror the allocators: 24 per vertex for tangents and 12 for undisplaced
    // points, doubled with end positions. Change them together, or the totals reported for
    // expansion and collapse drift apart. The null tests skip arrays that a degenerate face never
    // allocated.
    if (!displacement) {
        if (tangents[0]) {
            for (int k = 0; k < 2; ++k) {
                delete[] tangents[k];
                tangents[k] = nullptr;
            }
            bytes += v * 24 * samples;
        }
        if (channelBoundary) {
            // The size is taken before the release because channelDataBytes reads the ring
            // capacities from channelRings.
            bytes += channelDataBytes();
            freeChannelData();
        }
    } else if (undisplacedPoints[0]) {
        for (int k = 0; k < 2; ++k) {
            delete[] undisplacedPoints[k];
            undisplacedPoints[k] = nullptr;
        }
        bytes += v * 12 * samples;
    }
    return bytes;
}

// One array per motion sample (two with end positions) when none exists yet; the bytes counted
// for them.
template <class Tri, class Box>
template <class T>
int SmoothedFace<Tri, Box>::allocPerVertex(T* arrays[2], int bytesPerVertex) {
    // The first array doubles as the sign that the pair exists; returning 0 then avoids counting
    // it twice. For 25 vertices at 24 bytes with end positions the result is 25 * 24 * 2 = 1200.
    if (arrays[0]) return 0;
    const int v = vertexCount();
    arrays[0] = new T[size_t(v)];
    if (endPositions) arrays[1] = new T[size_t(v)];
    return v * bytesPerVertex * (endPositions ? 2 : 1);
}

template <class Tri, class Box>
int SmoothedFace<Tri, Box>::allocTangents() {
    return allocPerVertex(tangents, 24);
}

template <class Tri, class Box>
int SmoothedFace<Tri, Box>::allocUndisplacedPoints() {
    return allocPerVertex(undisplacedPoints, 12);
}

template <class Tri, class Box>
int SmoothedFace<Tri, Box>::channelDataBytes() const {
    const int v = vertexCount();
    // With one channel and 25 vertices this is 1200 + 3 + 17 + 80 = 1300, before the ring
    // capacities are added. The division v / 8 rounds down.
    int bytes = numChannels * (48 * v + v / 8 + 17) + numChannels * 80;
    for (int c = 0; c < numChannels; ++c)
        for (const CornerRing& ring : channelRings[c].rings) bytes += ring.capacity();
    return bytes;
}

template <class Tri, class Box>
int SmoothedFace<Tri, Box>::allocChannelData() {
    // A non-null channelBoundary marks the whole set of channel arrays as allocated; freeChildren
    // and getUVW test the same pointer.
    if (channelBoundary) return 0;
    const int v = vertexCount();
    const int n = numChannels;
    channelDone = new std::atomic<unsigned char>[size_t(n)];
    for (int c = 0; c < n; ++c) channelDone[c].store(0, std::memory_order_relaxed);
    channelVertices = new UVWVertex*[size_t(n)]();
    for (int c = 0; c < n; ++c) channelVertices[c] = new UVWVertex[size_t(v)];
    channelRings = new ChannelRings[size_t(n)];
    channelBoundary = new int[size_t(n) > 0 ? size_t(n) : 1][4];
    const int corners = isQuad ? 4 : 3;
    for (int c = 0; c < n; ++c) {
        for (int k = 0; k < 4; ++k) channelBoundary[c][k] = -1;
        const ControlMesh& channelMesh = channelMeshes[c];
        int index = faceIndex;
        // For a quadrilateral faceIndex is an edge number, and the channel mesh numbers its own
        // edges. The lookup therefore goes through a triangle and the slot of the edge in it,
        // which are taken to match between the two meshes. A triangle face uses its index
        // directly.
        if (isQuad) {
            // The channel's edge across the quadrilateral's diagonal.
            const ControlEdge& e = controlMesh->edges[faceIndex];
            index = e.face[0] < channelMesh.numFaces ? channelMesh.faces[e.face[0]].e[e.slot[0]] : -1;
        }
        // A quadrilateral can only be built in the channel if its diagonal there also joins two
        // triangles and is invisible. Where the channel has no such edge, the marker below makes
        // getUVW answer with zeros.
        const bool usable = isQuad ? index >= 0 && index < channelMesh.numEdges &&
                                         channelMesh.edges[index].numFaces == 2 && !channelMesh.edges[index].visible
                                   : index >= 0 && index < channelMesh.numFaces;
        if (!usable) {
            channelBoundary[c][0] = kDegenerateBoundary;
            continue;
        }
        CornerRing* rings[4] = {&channelRings[c].rings[0], &channelRings[c].rings[1], &channelRings[c].rings[2],
                                &channelRings[c].rings[3]};
        gatherPatchRings(channelMesh, index, corners, rings, channelBoundary[c]);
    }
    return channelDataBytes();
}

template <class Tri, class Box>
void SmoothedFace<Tri, Box>::freeChannelData() {
    // The per-channel arrays go first, while the outer array that points to them still exists.
    if (channelVertices)
        for (int c = 0; c < numChannels; ++c) delete[] channelVertices[c];
    deleteArray(channelVertices);
    deleteArray(channelRings);
    deleteArray(channelBoundary);
    deleteArray(channelDone);
}

// ---------------------------------------------------------------------------------------------
// Face parameters

template <class Tri, class Box>
void SmoothedFace<Tri, Box>::triangleUVWs(int t, Vector uvws[3]) const {
    if (isQuad)
        QuadSubdivPatch<Vector>::getTriangleUVWs(level, t, uvws);
    else
        TriSubdivPatch<Vector>::getTriangleUVWs(level, t, uvws);
}

template <class Tri, class Box>
Vector SmoothedFace<Tri, Box>::gridParameterOf(int t, const float w[3]) const {
    Vector uvws[3];
    triangleUVWs(t, uvws);
    return uvws[0] * w[0] + uvws[1] * w[1] + uvws[2] * w[2];
}

template <class Tri, class Box>
void SmoothedFace<Tri, Box>::controlPointOf(float u, float v, int& triangle, float bary[3]) const {
    u = clampToUnit(u);
    v = clampToUnit(v);
    if (!isQuad) {
        triangle = faceIndex;
        bary[0] = 1.0f - u - v;
        bary[1] = u;
        bary[2] = v;
        return;
    }
    const ControlEdge& e = controlMesh->edges[faceIndex];
    // The diagonal u + v = 1 separates the two control triangles, and the edge's slot tells which
    // corner each weight belongs to. With u = 0.25, v = 0.5 and slot 2, bary[2] = 0.25, bary[0] =
    // 0.5 and bary[1] = 0.25.
    if (u + v <= 1.0f) {
        const int k = e.slot[1];
        triangle = e.face[1];
        bary[k] = u;
        bary[(k + 1) % 3] = v;
        bary[(k + 2) % 3] = 1.0f - u - v;
    } else {
        // The other half measures from the opposite corner. With u = 0.75, v = 0.5 and slot 1,
        // bary[1] = 0.25, bary[2] = 0.5 and bary[0] = 0.25. getUVW applies the inverse of both
        // mappings, so the two must change together.
        const int k = e.slot[0];
        triangle = e.face[0];
        bary[k] = 1.0f - u;
        bary[(k + 1) % 3] = 1.0f - v;
        bary[(k + 2) % 3] = u + v - 1.0f;
    }
}

// ---------------------------------------------------------------------------------------------
// Normals

template <class Tri, class Box>
Vector* SmoothedFace<Tri, Box>::getGeomNormalBundle(Vector*, const RayBundle&, const HitBundle&, uint8_t) {
    throw std::logic_error("Not implemented!");
}

template <class Tri, class Box>
Vector* SmoothedFace<Tri, Box>::getGeomNormal(Vector* out, const RayHit& ray) {
    return const_cast<Tri*>(static_cast<const Tri*>(ray.hitPrimitive))->getGeomNormal(out, ray);
}

template <class Tri, class Box>
Vector* SmoothedFace<Tri, Box>::getNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits,
                                                uint8_t rayIndex) {
    const float w[3] = {hits.bary0[rayIndex], hits.bary1[rayIndex], hits.bary2[rayIndex]};
    *out = shadingNormal(*static_cast<const Tri*>(hits.primitive[rayIndex]), w, rays.time[rayIndex], rays.threadIndex);
    return out;
}

template <class Tri, class Box>
Vector* SmoothedFace<Tri, Box>::getNormal(Vector* out, const RayHit& ray) {
    *out = shadingNormal(*static_cast<const Tri*>(ray.hitPrimitive), ray.hitBary, ray.time, ray.threadIndex);
    return out;
}

template <class Tri, class Box>
Vector SmoothedFace<Tri, Box>::shadingNormal(const Tri& triangle, const float w[3], float time,
                                             int threadIndex) const {
    // Subtracting the first id of the range recovers the grid index: with first id 1000, triangle
    // 1007 is grid triangle 7. An id outside the grid, or a face without tangents, yields a
    // default vector.
    const int t = int(triangle.primitiveId) - firstTriangleId;
    if (!tangents[0] || t < 0 || t >= triangleCount()) return Vector();
    int idx[3];
    if (isQuad)
        QuadSubdivPatch<Vector>::getTriangleVertexIndices(level, t, idx);
    else
        TriSubdivPatch<Vector>::getTriangleVertexIndices(level, t, idx);
    if (displacement && undisplacedPoints[0]) return displacedNormal(idx, w, t, threadIndex);
    auto sum = [&](const VertexTangents* array) {
        return tangentNormal(array[idx[0]]) * w[0] + tangentNormal(array[idx[1]]) * w[1] +
               tangentNormal(array[idx[2]]) * w[2];
    };
    const Vector n0 = sum(tangents[0]);
    // The interval test also prevents a division by zero below when start and end times coincide.
    if (!tangents[1] || !(tEnd > tStart)) return n0;
    // The normal at the ray's time, between the interval's two ends.
    const float s = clampToUnit((time - tStart) / (tEnd - tStart));
    // For an interval from 0 to 2 and time 0.5, s is 0.25, so the start normal counts 75 percent
    // and the end normal 25 percent.
    return n0 * (1.0f - s) + sum(tangents[1]) * s;
}

// Differentiates the displaced surface along two edges of the hit grid triangle and crosses the
// two results. Only the first motion sample is read.
template <class Tri, class Box>
Vector SmoothedFace<Tri, Box>::displacedNormal(const int idx[3], const float w[3], int t, int threadIndex) const {
    const VertexTangents* tg = tangents[0];
    const Vector* U = undisplacedPoints[0];
    const Vector N = tangentNormal(tg[idx[0]]) * w[0] + tangentNormal(tg[idx[1]]) * w[1] + tangentNormal(tg[idx[2]]) * w[2];
    const Vector P = U[idx[0]] * w[0] + U[idx[1]] * w[1] + U[idx[2]] * w[2] + controlMesh->origin;
    // A grid edge spans 1 / 2^level of the face parameter, so this factor turns edge vectors into
    // change per unit parameter. At level 3 an edge covers 1/8 and is multiplied by 8. E and d use
    // the same factor and therefore describe the same step in space and in (u, v).
    const float scale = float(1 << level);
    const Vector E[2] = {(U[idx[1]] - U[idx[0]]) * scale, (U[idx[2]] - U[idx[0]]) * scale};
    Vector uvws[3];
    triangleUVWs(t, uvws);
    // The parameter triple holds u in y and v in z for both kinds of face.
    const float u = w[0] * uvws[0].y + w[1] * uvws[1].y + w[2] * uvws[2].y;
    const float v = w[0] * uvws[0].z + w[1] * uvws[1].z + w[2] * uvws[2].z;
    const float d[2][2] = {{(uvws[1].y - uvws[0].y) * scale, (uvws[1].z - uvws[0].z) * scale},
                           {(uvws[2].y - uvws[0].y) * scale, (uvws[2].z - uvws[0].z) * scale}};
    // The lookup goes by control triangle and weights alone, so the point argument has no effect
    // on the result.
    auto displacementAt = [&](float su, float sv, const Vector& point) {
        int triangle;
        float bary[3];
        controlPointOf(su, sv, triangle, bary);
        Vector r;
        (void)point;
        displacement->getDisplacement(r, threadIndex, triangle, bary, 0,
                                      const_cast<SmoothedFace*>(this));
        return finiteDisplacement(r.z);
    };
    Vector side[2];
    for (int j = 0; j < 2; ++j) {
        const float h = centredStep(isQuad != 0, u, v, d[j][0], d[j][1]);
        // The part of the edge along N is removed and the rest stretched back to the edge's
        // length, so T is perpendicular to N but still matches the parameter step. An edge
        // parallel to N gives a zero vector.
        Vector T = E[j] - N * dot(E[j], N);
        const float len = T.length(), target = E[j].length();
        T = len > 0.0f ? T * (target / len) : Vector();
        if (h > 0.0f) {
            const float plus = displacementAt(u + h * d[j][0], v + h * d[j][1], P + T * h);
            const float minus = displacementAt(u - h * d[j][0], v - h * d[j][1], P - T * h);
            // There is no division by 2h, because scaling a side does not turn the cross product.
            // With h = 0.001, plus = 0.012 and minus = 0.010, the side is 0.002 N + 0.002 T, a
            // slope of 45 degrees if T has length 1.
            side[j] = N * (plus - minus) + T * (2.0f * h);
            continue;
        }
        // On the face border the centred step is 0: a one-sided difference into the face,
        // or the undisplaced normal when neither side has room.
        const float ahead = oneSidedStep(isQuad != 0, u, v, d[j][0], d[j][1]);
        const float behind = oneSidedStep(isQuad != 0, u, v, -d[j][0], -d[j][1]);
        if (ahead <= 0.0f && behind <= 0.0f) return N;
        const float sign = ahead > 0.0f ? 1.0f : -1.0f;
        const float step = ahead > 0.0f ? ahead : behind;
        const float here = displacementAt(u, v, P);
        const float there = displacementAt(u + sign * step * d[j][0], v + sign * step * d[j][1], P + T * (sign * step));
        // Multiplying by sign keeps the side pointing along +T even when the sample was taken
        // behind. If here is 0.5 and there is 0.4 with sign -1, the height rises by 0.1 along T.
        side[j] = N * ((there - here) * sign) + T * step;
    }
    const Vector n = crossDouble(side[0], side[1]);
    // Parallel or zero sides give no direction, so the undisplaced normal stands in.
    return n.lengthSqr() > 0.0f ? n : N;
}

// ---------------------------------------------------------------------------------------------
// Texture coordinates

template <class Tri, class Box>
void SmoothedFace<Tri, Box>::buildChannel(int channel, const VertexSmoothBits* bits) {
    // Texture coordinates have no motion and use the channel's own rings, hence no pairs, no end
    // positions and no shared corners. The caller must hold channelLock, as getUVW does.
    const ScratchPatch patch = createPatch(false, channelMeshes[channel], channelRings[channel].rings,
                                              channelBoundary[channel], nullptr, bits, nullptr);
    patch->subdivide();
    patch->computeTangents();
    UVWFinder<SmoothedFace> finder(this, channel);
    patch->emitVertices(finder);
    channelBuilds.fetch_add(1, std::memory_order_relaxed);
}

// The smooth bits passed by the query that triggers the build shape the channel's data; later
// queries read that result whatever bits they pass, until the channel data is freed.
template <class Tri, class Box>
Vector* SmoothedFace<Tri, Box>::getUVW(Vector* out, int controlTriangle, const float bary[3], int channel,
                                       const VertexSmoothBits* bits, int, float* dUVWdP) {
    // A face that is not displaced has these arrays only while expanded. The channel range is
    // checked before channelBoundary is indexed.
    const bool usable = channelBoundary && tangents[0] && channel >= 0 && channel < numChannels &&
                        channelBoundary[channel][0] != kDegenerateBoundary;
    if (!usable) {
        *out = Vector();
        if (dUVWdP)
            for (int k = 0; k < 9; ++k) dUVWdP[k] = 0.0f;
        return out;
    }
    Vector parameter(bary[0], bary[1], bary[2]);
    if (isQuad) {
        const ControlEdge& e = controlMesh->edges[faceIndex];
        float u, v;
        // With slot 1 and weights bary[1] = 0.25 and bary[2] = 0.5, this gives u = 0.75 and v =
        // 0.5. Any triangle other than face[0] is treated as the other half.
        if (controlTriangle == e.face[0]) {
            u = 1.0f - bary[e.slot[0]];
            v = 1.0f - bary[(e.slot[0] + 1) % 3];
        } else {
            u = bary[e.slot[1]];
            v = bary[(e.slot[1] + 1) % 3];
        }
        parameter = Vector(0.0f, clampToUnit(u), clampToUnit(v));
    }
    int triangle, idx[3];
    Vector w;
    if (isQuad)
        QuadSubdivPatch<Vector>::findTriangleAtUVW(level, parameter, triangle, w, idx);
    else
        TriSubdivPatch<Vector>::findTriangleAtUVW(level, parameter, triangle, w, idx);
    // The acquire pairs with the release store below: a thread that sees the flag set also sees
    // the finished vertex data.
    if (!channelDone[channel].load(std::memory_order_acquire)) {
        // Built once: later queries read the finished data without the lock.
        std::lock_guard<std::mutex> guard(channelLock);
        // Another thread may have built the channel while this one waited, so the flag is tested
        // again. A relaxed load is enough because the mutex already orders the two.
        if (!channelDone[channel].load(std::memory_order_relaxed)) {
            buildChannel(channel, bits);
            channelDone[channel].store(1, std::memory_order_release);
        }
    }
    // An index outside the grid falls back to vertex 0, which keeps the reads below inside the
    // array.
    const int v = vertexCount();
    for (int& i : idx)
        if (i < 0 || i >= v) i = 0;
    const UVWVertex* r = channelVertices[channel];
    const float wk[3] = {w.x, w.y, w.z};
    Vector sum;
    for (int k = 0; k < 3; ++k) sum += Vector(r[idx[k]].uvw[0], r[idx[k]].uvw[1], r[idx[k]].uvw[2]) * wk[k];
    *out = sum;
    if (dUVWdP)
        for (int j = 0; j < 9; ++j)
            dUVWdP[j] = r[idx[0]].dUVWdP[j] * wk[0] + r[idx[1]].dUVWdP[j] * wk[1] + r[idx[2]].dUVWdP[j] * wk[2];
    return out;
}

template <class Tri, class Box>
void SmoothedFace<Tri, Box>::getSurfacePoint(Vector& uvw, Vector frame[3], int face, const float* bary, int channel,
                                             BitSet*, int) {
    // getUVW fills all nine values on both its paths, writing zeros for an unusable channel, so
    // the frame is never built from uninitialised floats.
    float d[9];
    const VertexSmoothBits* bits = channelSmoothBits && channel >= 0 && channel < numChannels
                                       ? &channelSmoothBits[channel]
                                       : nullptr;
    getUVW(&uvw, face, bary, channel, bits, 0, d);
    for (int j = 0; j < 3; ++j) frame[j] = Vector(d[3 * j], d[3 * j + 1], d[3 * j + 2]);
}

// The member bodies live in this source file and the header declares these two instantiations
// extern, so another pair of triangle and box types needs its own line here in order to link.
template class SmoothedFace<StaticTriangle, StaticBox>;
template class SmoothedFace<MovingTriangle, MovingBox>;

}  // namespace QUtils
