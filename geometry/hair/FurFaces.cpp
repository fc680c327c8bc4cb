/*
 * Builds hairs from a mesh face on demand and derives the face's bounds, split boxes and child
 * strands from them. Each method walks hair numbers 0 to hairCount - 1, has the generator fill a
 * scratch KnotBuffer and skips the hairs it rejects. generateChildren copies each accepted buffer
 * into a block of the store and points a strand into it; freeChildren gives back the blocks and
 * empties the list. init must run first, as it supplies the generator and store that the other
 * methods use. The moving face follows the same path with two shapes per hair, turned into base
 * values and rates.
 */
#include "geometry/hair/FurFaces.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "geometry/hair/HairSplit.h"

namespace QUtils {

namespace {

// One hair's knot data: positions, first axes, second axes (K each); moving: then the rates.
// Heap buffers: K comes from a parameter and may be large.
struct KnotBuffer {
    int K;
    std::vector<Vector> data;
    // K must not be negative, since the cast to size_t would turn it into a huge length; the
    // callers check for at least 2 knots first. With K = 8 a static buffer holds 24 vectors and a
    // moving one 48.
    KnotBuffer(int K, bool moving) : K(K), data(size_t(K) * (moving ? 6 : 3)) {}
    Vector* P() { return data.data(); }
    Vector* S() { return data.data() + K; }
    Vector* U() { return data.data() + 2 * K; }
    Vector* rates() { return data.data() + 3 * K; }
    // Reads the axes now in the buffer, so the result belongs to the hair generated last.
    float padding(float thicknessBase) { return hairPadding(S(), U(), K, thicknessBase); }
};

// Moving hair h: both ends exist; the knot data becomes base values (at time 0) and rates.
bool movingHair(const MovingFurFace& f, int h, KnotBuffer& b, KnotBuffer& end) {
    // The generator fills only the first 3 K vectors of each buffer. When either end is rejected
    // the whole hair is, and the buffers' contents must not be used.
    HairGenerator* g = f.generator;
    if (!g->generateHair(int(f.primitiveId), h, f.corners, f.cornerNormals, b.P(), b.S(), b.U())) return false;
    if (!g->generateHair(int(f.primitiveId), h, f.endCorners, f.endCornerNormals, end.P(), end.S(), end.U()))
        return false;
    const float span = f.t1 - f.t0;
    const size_t n = size_t(3 * b.K);
    // Runs over positions and both axes alike: entry i has its rate at n + i, which is the order
    // that rates() and the strands' velocity pointers expect.
    for (size_t i = 0; i < n; ++i) {
        const Vector x0 = b.data[i];
        // Equal interval ends take Vector() as the rate instead of dividing by zero.
        const Vector rate = span != 0.0f ? (end.data[i] - x0) / span : Vector();
        b.data[n + i] = rate;
        // Shifts the value back to time 0, so that evaluation needs no t0. A coordinate going from
        // 1 at t0 = 0.25 to 2 at t1 = 0.75 has rate 2 and base 1 - 2 * 0.25 = 0.5, and 0.5 + 2 *
        // 0.75 gives 2 again.
        b.data[i] = x0 - rate * f.t0;
    }
    return true;
}

// The size reported for a number of strands: their knot data plus their list nodes. Ten moving
// strands of 8 knots count 10 * (72 * 8 + node) bytes. generateChildren and freeChildren both use
// it, so what one reports for a list the other reports too.
template <class Face>
int strandBytes(const Face& f, int strands, bool moving) {
    // Fewer than two knots store no strand data (and no count below 0 is multiplied).
    const int knots = f.generator->getDefaultNumKnots();
    const int K = knots >= 2 ? knots : 0;
    const int node = int(sizeof(typename decltype(f.strands)::Node));
    return strands * ((moving ? 72 : 36) * K + node);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Static fur face

void StaticFurFace::init(int count, const Vector c[3], const Vector n[3], GeometryGenerator* ownerPrimitive,
                         HairGenerator* g, FurStrandStore* s, int faceId) {
    // Marks the strand IDs as not yet reserved, so a face object that is set up again gets a range
    // of its own at its next expansion.
    firstStrandId = -1;
    owner = ownerPrimitive;
    primitiveId = uint32_t(faceId);
    hairCount = count;
    generator = g;
    store = s;
    for (int i = 0; i < 3; ++i) {
        corners[i] = c[i];
        cornerNormals[i] = n[i];
    }
}

// Generates every hair again on each call, so the cost grows with hairCount times the knots. The
// box takes each knot widened by one padding for the whole hair.
void StaticFurFace::getBBox(StaticBox& out) {
    StaticBox box;
    const int K = generator->getDefaultNumKnots();
    if (K < 2) {
        out = box;
        return;
    }
    KnotBuffer b(K, false);
    const float thickness = generator->getThicknessBase();
    for (int h = 0; h < hairCount; ++h) {
        if (!generator->generateHair(int(primitiveId), h, corners, cornerNormals, b.P(), b.S(), b.U())) continue;
        const float pad = b.padding(thickness);
        for (int k = 0; k < K; ++k) addPadded(box, b.P()[k], pad);
    }
    out = box;
}

// Both boxes are emptied first because the clipping adds to them edge by edge. An edge joins knots
// k - 1 and k, so a hair of K knots gives K - 1 edges.
void StaticFurFace::splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) {
    lower.makeEmpty();
    upper.makeEmpty();
    const int K = generator->getDefaultNumKnots();
    if (K >= 2) {
        KnotBuffer b(K, false);
        const float thickness = generator->getThicknessBase();
        for (int h = 0; h < hairCount; ++h) {
            if (!generator->generateHair(int(primitiveId), h, corners, cornerNormals, b.P(), b.S(), b.U())) continue;
            const float pad = b.padding(thickness);
            for (int k = 1; k < K; ++k) clipPaddedEdge(b.P()[k - 1], b.P()[k], pad, axis, value, lower, upper);
        }
    }
    closeSplit(axis, value, lower, upper);
}

int StaticFurFace::generateChildren(DynamicRaycaster* raycaster, int threadIndex) {
    const int K = generator->getDefaultNumKnots();
    // Reserves one ID for each hair, rejected ones included, and only at the first expansion. Hair
    // h therefore has the ID firstStrandId + h whenever the face is expanded again, and rejected
    // hairs leave gaps.
    if (firstStrandId == -1) firstStrandId = raycaster->reserveIds(hairCount);
    if (K >= 2) {
        KnotBuffer b(K, false);
        for (int h = 0; h < hairCount; ++h) {
            if (!generator->generateHair(int(primitiveId), h, corners, cornerNormals, b.P(), b.S(), b.U())) continue;
            Vector* block = static_cast<Vector*>(store->allocStrandData());
            // The scratch buffer is overwritten by the next hair, so the strand needs this copy.
            // The store's blocks must have room for 3 K vectors.
            std::memcpy(block, b.data.data(), b.data.size() * sizeof(Vector));
            StaticHairStrand* strand = strands.push();
            strand->owner = this;
            strand->primitiveId = uint32_t(firstStrandId + h);
            // The strand reserves its segment IDs when it is itself expanded. As strands are made
            // anew here, their segments get new IDs after the face was freed, unlike the strands.
            strand->firstSegmentId = -1;
            strand->generator = generator;
            strand->positions = block;
            strand->uAxes = block + K;
            strand->vAxes = block + 2 * K;
        }
    }
    strands.forEach([&](StaticHairStrand& s) { raycaster->addPrimitive(threadIndex, &s, this, int(s.primitiveId)); });
    return strandBytes(*this, strands.count, false);
}

int StaticFurFace::freeChildren(DynamicRaycaster* raycaster, int threadIndex) {
    // positions is the start of the strand's block, so this one pointer frees the axes as well.
    // The list is cleared last because both passes and the count still read it.
    strands.forEach([&](StaticHairStrand& s) { store->freeStrandData(const_cast<Vector*>(s.positions)); });
    strands.forEach([&](StaticHairStrand& s) { raycaster->releasePrimitive(threadIndex, &s); });
    const int count = strands.count;
    strands.clear();
    return strandBytes(*this, count, false);
}

// ---------------------------------------------------------------------------------------------
// Moving fur face

void MovingFurFace::init(int count, const Vector c[3], const Vector n[3], const Vector ec[3], const Vector en[3],
                         float start, float end, GeometryGenerator* ownerPrimitive, HairGenerator* g,
                         FurStrandStore* s, int faceId) {
    firstStrandId = -1;
    owner = ownerPrimitive;
    primitiveId = uint32_t(faceId);
    hairCount = count;
    generator = g;
    store = s;
    t0 = start;
    t1 = end;
    for (int i = 0; i < 3; ++i) {
        corners[i] = c[i];
        cornerNormals[i] = n[i];
        endCorners[i] = ec[i];
        endCornerNormals[i] = en[i];
    }
}

// Blends linearly and does not clamp, so a time outside the interval extrapolates. With t0 = 0 and
// t1 = 0.5, time 0.125 gives w = 0.25, a quarter of the way to the end corners. An interval of no
// length yields the start corners.
void MovingFurFace::cornersAt(float time, Vector out[3]) const {
    const float w = t1 != t0 ? (time - t0) / (t1 - t0) : 0.0f;
    for (int i = 0; i < 3; ++i) out[i] = endCorners[i] * w + corners[i] * (1.0f - w);
}

void MovingFurFace::getBBox(MovingBox& out) {
    MovingBox box;
    makeEmpty(box);
    const int K = generator->getDefaultNumKnots();
    if (K >= 2) {
        KnotBuffer b(K, true), end(K, true);
        const float thickness = generator->getThicknessBase();
        for (int h = 0; h < hairCount; ++h) {
            if (!movingHair(*this, h, b, end)) continue;
            const float pad = std::max(b.padding(thickness), end.padding(thickness));
            for (int k = 0; k < K; ++k) {
                addPadded(box.position, b.P()[k], pad);
                // Positions at time 0 and rates are bounded separately; the interval is stored
                // beside them even when no hair was added.
                box.velocity.add(b.rates()[k]);
            }
        }
    }
    box.t0 = t0;
    box.t1 = t1;
    out = box;
}

void MovingFurFace::splitBBox(int code, float value, MovingBox& lower, MovingBox& upper) {
    makeEmpty(lower);
    makeEmpty(upper);
    const int K = generator->getDefaultNumKnots();
    if (K >= 2) {
        KnotBuffer b(K, true), end(K, true);
        const float thickness = generator->getThicknessBase();
        for (int h = 0; h < hairCount; ++h) {
            if (!movingHair(*this, h, b, end)) continue;
            const float pad = std::max(b.padding(thickness), end.padding(thickness));
            const Vector* rate = b.rates();
            // Each edge carries the base and rate of both its knots, since where it meets the
            // split depends on the time.
            for (int k = 1; k < K; ++k)
                clipPaddedMovingEdge({b.P()[k - 1], rate[k - 1]}, {b.P()[k], rate[k]}, pad, code, value, t0, t1,
                                     lower, upper);
        }
    }
    closeMovingSplit(code, value, lower, upper);
}

int MovingFurFace::generateChildren(DynamicRaycaster* raycaster, int threadIndex) {
    const int K = generator->getDefaultNumKnots();
    if (firstStrandId == -1) firstStrandId = raycaster->reserveIds(hairCount);
    if (K >= 2) {
        KnotBuffer b(K, true), end(K, true);
        for (int h = 0; h < hairCount; ++h) {
            if (!movingHair(*this, h, b, end)) continue;
            Vector* block = static_cast<Vector*>(store->allocStrandData());
            // Copies 6 K vectors, values then rates, so the store given to a moving face must hand
            // out blocks of twice the static size.
            std::memcpy(block, b.data.data(), b.data.size() * sizeof(Vector));
            MovingHairStrand* strand = strands.push();
            strand->owner = this;
            strand->primitiveId = uint32_t(firstStrandId + h);
            strand->firstSegmentId = -1;
            strand->generator = generator;
            strand->t0 = t0;
            strand->t1 = t1;
            strand->positions = block;
            strand->uAxes = block + K;
            strand->vAxes = block + 2 * K;
            strand->positionVelocities = block + 3 * K;
            strand->uAxisVelocities = block + 4 * K;
            strand->vAxisVelocities = block + 5 * K;
        }
    }
    strands.forEach([&](MovingHairStrand& s) { raycaster->addPrimitive(threadIndex, &s, this, int(s.primitiveId)); });
    return strandBytes(*this, strands.count, true);
}

int MovingFurFace::freeChildren(DynamicRaycaster* raycaster, int threadIndex) {
    // One call frees values and rates together, as all six pointers of a strand lead into the
    // block that positions starts.
    strands.forEach([&](MovingHairStrand& s) { store->freeStrandData(const_cast<Vector*>(s.positions)); });
    strands.forEach([&](MovingHairStrand& s) { raycaster->releasePrimitive(threadIndex, &s); });
    const int count = strands.count;
    strands.clear();
    return strandBytes(*this, count, true);
}

}  // namespace QUtils
