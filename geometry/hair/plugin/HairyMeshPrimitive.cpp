/*
 * Grows fur on the triangles of one mesh sample, or of one interval between two samples when
 * Moving is 1. The constructor gathers mesh pointers, cross-section tables and bounds;
 * generateChildren then builds one Face per usable triangle and registers it with the raycaster,
 * and freeChildren undoes that. Each face gets this primitive as its hair generator, and
 * generateHair computes a strand from the face id and hair number alone, with textures looked up
 * at the root. Because the random streams are seeded by those numbers, a hit can recompute its
 * root from them instead of storing it.
 */
#include "geometry/hair/plugin/HairyMeshPrimitive.h"

#include <cmath>
#include <cstring>

#include "geometry/hair/FurRandom.h"
#include "geometry/hair/HairHitRecord.h"
#include "geometry/hair/HairSplit.h"
#include "geometry/hair/plugin/FurShadeData.h"
#include "geometry/hair/plugin/GeomHair.h"
#include "geometry/hair/plugin/GeomHairInstance.h"
#include "geometry/mesh/MapChannel.h"
#include "qutils/QuilContext.h"

using namespace QUtils;

namespace {

// The transform is evaluated on a TracePoint and the result narrowed to float.
Vector transformPoint(const TraceTransform& t, const Vector& v) {
    const TracePoint p = t.transformPoint(TracePoint(v.x, v.y, v.z));
    return Vector(float(p.x), float(p.y), float(p.z));
}

// a x b in double precision, stored as float.
Vector crossDouble(const Vector& a, const Vector& b) {
    return Vector(float(double(a.y) * b.z - double(a.z) * b.y), float(double(a.z) * b.x - double(a.x) * b.z),
                  float(double(a.x) * b.y - double(a.y) * b.x));
}

// Vectors shorter than minimum come back unscaled, which avoids a division by a length near zero.
Vector unitIfLong(const Vector& v, float minimum) {
    const float length = v.length();
    return length >= minimum ? v / length : v;
}

// Two overloads under one name let splitBBox have a single body for static and moving boxes.
void setSplitCoordinate(int axis, float value, StaticBox& lower, StaticBox& upper) {
    closeSplit(axis, value, lower, upper);
}

void setSplitCoordinate(int code, float value, MovingBox& lower, MovingBox& upper) {
    closeMovingSplit(code, value, lower, upper);
}

void unite(StaticBox& into, const StaticBox& box) {
    // An empty box has no meaningful corners, so it must not take part in the union.
    if (box.isEmpty()) return;
    into.add(box.pmin);
    into.add(box.pmax);
}

void unite(MovingBox& into, const MovingBox& box) {
    // An empty position box marks the whole moving box as empty, so its times and velocities are
    // left out too.
    if (box.position.isEmpty()) return;
    addTime(into, box.t0);
    addTime(into, box.t1);
    unite(into.position, box.position);
    unite(into.velocity, box.velocity);
}

}  // namespace

template <int Moving>
HairyMeshPrimitive<Moving>::HairyMeshPrimitive(GeomHairInstance* instance, int s)
    : instance(instance), plugin(instance->plugin), meshInfo(instance->sampleMeshes[s]), sampleIndex(s) {
    if constexpr (Moving == 0) {
        bounds.makeEmpty();
    } else {
        makeEmpty(bounds);
    }
    shadeData = new QuilFurShadeData<Moving>(s, instance);
    shadeInstance = new QuilFurShadeInstance<Moving>(s, instance);
    vertices = meshInfo->getVertices();
    normals = meshInfo->getNormals();
    faces = meshInfo->getFaces();
    faceNormals = meshInfo->getFaceNormals();
    if constexpr (Moving != 0) {
        const int n = instance->sampleCount;
        const double* tau = instance->sampleTimes;
        // Sample times are rescaled so that the first is 0 and the last is 1. With times 10, 10.5
        // and 11, interval 1 runs from 0.5 to 1. Moving fur needs s + 1 to be a valid sample, as
        // tau[s + 1] is read below.
        const double span = tau[n - 1] - tau[0];
        // Equal sample times give no span: the intervals are spread evenly instead.
        t0 = span != 0.0 ? float((tau[s] - tau[0]) / span) : float(s) / float(n - 1);
        t1 = span != 0.0 ? float((tau[s + 1] - tau[0]) / span) : float(s + 1) / float(n - 1);
    }
    // A negative side count becomes 0, which gives empty tables instead of a huge allocation. With
    // 4 sides the angles are 0, 90, 180 and 270 degrees.
    sideCount = plugin->hairSides > 0 ? plugin->hairSides : 0;
    cosines = new float[size_t(sideCount)];
    sines = new float[size_t(sideCount)];
    for (int j = 0; j < sideCount; ++j) {
        const float angle = float(j) * 6.2831855f / float(sideCount);
        cosines[j] = std::cos(angle);
        sines[j] = std::sin(angle);
    }
    // Comes after the mesh pointers, interval times and side tables, because setting up a face
    // passes this primitive to it as generator.
    computeBounds();
    // Fewer than two knots cannot form a segment; generateHair refuses them as well, so no strand
    // storage is sized for them.
    const int K = getDefaultNumKnots();
    strandData.reset(K >= 2 ? size_t(K) * (Moving ? 72 : 36) : 0, 1000);
}

template <int Moving>
HairyMeshPrimitive<Moving>::~HairyMeshPrimitive() {
    // furFaces is null after freeChildren, so this delete matters only when the children are still
    // there.
    delete[] furFaces;
    delete[] cosines;
    delete[] sines;
    delete shadeData;
    delete shadeInstance;
}

// Fetches a triangle's corners and normals in world space at one sample. It returns false on a
// vertex index outside the mesh, and the outputs may then be partly written, so callers must drop
// them.
template <int Moving>
bool HairyMeshPrimitive<Moving>::cornersOf(int f, int sample, MeshInfo* mesh, Vector corners[3],
                                           Vector cornerNormals[3]) const {
    const int* meshFaces = mesh->getFaces();
    const int* meshFaceNormals = mesh->getFaceNormals();
    const Vector* meshVertices = mesh->getVertices();
    const Vector* meshNormals = mesh->getNormals();
    const int V = mesh->getNumVertices(), N = mesh->getNumNormals();
    const TraceTransform& t = instance->sampleTransforms[sample];
    const Matrix& nm = instance->sampleNormalMatrices[sample];
    for (int c = 0; c < 3; ++c) {
        const int v = meshFaces[3 * f + c];
        if (v < 0 || v >= V) return false;
        corners[c] = transformPoint(t, meshVertices[v]);
    }
    // A second loop, because the fallback normal needs all three corners. A missing or
    // out-of-range normal index gives the geometric normal of the transformed triangle; a normal
    // of almost no length is stored undivided.
    for (int c = 0; c < 3; ++c) {
        const int n = meshFaceNormals && meshNormals ? meshFaceNormals[3 * f + c] : -1;
        Vector normal = n >= 0 && n < N ? nm * meshNormals[n] : cross(corners[1] - corners[0], corners[2] - corners[0]);
        const float length = normal.length();
        cornerNormals[c] = length > 1e-12f ? normal / length : normal;
    }
    return true;
}

// Position is the place in the walk over hairy faces, not the face number, and it indexes the
// fixed area list. Without a fixed area the world-space area of this sample is used, so a mesh
// that stretches can change its hair count between samples.
template <int Moving>
int HairyMeshPrimitive<Moving>::hairCountOf(int position, const Vector corners[3]) const {
    double count;
    if (plugin->distribution != 0) {
        const RefArray<float>& areas = plugin->areaList;
        double area;
        if (plugin->fixedAreas != 0 && position >= 0 && position < areas.count) {
            area = areas[position];
        } else {
            const Vector e1 = corners[1] - corners[0], e2 = corners[2] - corners[0];
            const double cx = double(e1.y) * e2.z - double(e1.z) * e2.y;
            const double cy = double(e1.z) * e2.x - double(e1.x) * e2.z;
            const double cz = double(e1.x) * e2.y - double(e1.y) * e2.x;
            area = 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
        }
        // The added 1 gives even a tiny face one hair when perArea is not negative: an area of
        // 0.25 at 10 hairs per unit gives floor(2.5) + 1 = 3.
        count = std::floor(area * double(plugin->perArea)) + 1.0;
    } else {
        count = double(plugin->perFace);
    }
    // Negative or absurd counts (and NaN) are kept within [0, kMaxHairsPerFace].
    if (!(count > 0.0)) return 0;
    return count < double(kMaxHairsPerFace) ? int(count) : kMaxHairsPerFace;
}

// Shared by computeBounds and generateChildren, so the bounds are taken from the same faces that
// are later traced. It returns false when a vertex index is invalid, for moving fur at either end
// of the interval.
template <int Moving>
bool HairyMeshPrimitive<Moving>::setUpFace(int f, int position, Face& face) {
    Vector corners[3], cornerNormals[3];
    if (!cornersOf(f, sampleIndex, meshInfo, corners, cornerNormals)) return false;
    // For moving fur the count comes from the start of the interval alone, so both ends describe
    // the same strands.
    const int count = hairCountOf(position, corners);
    const int id = f + firstFaceId;
    if constexpr (Moving == 0) {
        face.init(count, corners, cornerNormals, this, this, this, id);
    } else {
        // Without a separate mesh for the end of the interval, the same mesh is used with the
        // transform of the next sample, so the motion comes from the transform only.
        MeshInfo* next = instance->nextMeshes ? instance->nextMeshes[sampleIndex] : nullptr;
        Vector endCorners[3], endNormals[3];
        if (!cornersOf(f, sampleIndex + 1, next ? next : meshInfo, endCorners, endNormals)) return false;
        face.init(count, corners, cornerNormals, endCorners, endNormals, t0, t1, this, this, this, id);
    }
    return true;
}

// Builds each face temporarily just to take its box; the faces that are traced are made later in
// generateChildren.
template <int Moving>
void HairyMeshPrimitive<Moving>::computeBounds() {
    forEachHairyFace([&](int f, int position) {
        Face face;
        if (setUpFace(f, position, face)) unite(bounds, face.bbox());
    });
}

template <int Moving>
void HairyMeshPrimitive<Moving>::splitBBox(int code, float value, Box& lower, Box& upper) {
    // Both halves start as the full bounds, and the split then closes each one at the given value.
    lower = bounds;
    upper = bounds;
    setSplitCoordinate(code, value, lower, upper);
}

template <int Moving>
int HairyMeshPrimitive<Moving>::generateChildren(DynamicRaycaster* raycaster, int threadIndex) {
    const int F = meshInfo->getNumFaces();
    // Ids are reserved once, one for each mesh face whether hairy or not, and kept when the
    // children are rebuilt. Subtracting firstFaceId from a face id therefore gives the mesh face
    // index.
    if (firstFaceId == -1) firstFaceId = raycaster->reserveIds(F);
    // One slot per face that grows hair: list entries that name no face take none.
    furFaceSlots = 0;
    forEachHairyFace([&](int, int) { ++furFaceSlots; });
    // Allocated at full size up front: the raycaster is given addresses of the elements, so the
    // array must not move before freeChildren releases them.
    furFaces = new Face[size_t(furFaceSlots)];
    furFaceCount = 0;
    forEachHairyFace([&](int f, int position) {
        Face& face = furFaces[furFaceCount];
        // A rejected face does not advance furFaceCount, so its slot is reused by the next one and
        // the registered faces stay packed at the front.
        if (!setUpFace(f, position, face)) return;
        raycaster->addPrimitive(threadIndex, &face, this, f + firstFaceId);
        ++furFaceCount;
    });
    return furFaceSlots * int(sizeof(Face));
}

template <int Moving>
int HairyMeshPrimitive<Moving>::freeChildren(DynamicRaycaster* raycaster, int threadIndex) {
    // The raycaster must let go of the faces before their array is deleted.
    for (int i = 0; i < furFaceCount; ++i) raycaster->releasePrimitive(threadIndex, &furFaces[i]);
    delete[] furFaces;
    furFaces = nullptr;
    furFaceCount = 0;
    strandData.freeAll();
    // furFaceSlots is not reset above, so this returns the same byte count that generateChildren
    // reported.
    return furFaceSlots * int(sizeof(Face));
}

// ---------------------------------------------------------------------------------------------
// Hair generator

template <int Moving>
int HairyMeshPrimitive<Moving>::getNumSides() { return plugin->hairSides; }
template <int Moving>
int HairyMeshPrimitive<Moving>::getDefaultNumKnots() { return plugin->hairKnots; }
template <int Moving>
void HairyMeshPrimitive<Moving>::getSideTables(float*& c, float*& s) {
    c = cosines;
    s = sines;
}
template <int Moving>
int HairyMeshPrimitive<Moving>::useFlatNormals() { return plugin->flatNormals; }
template <int Moving>
float HairyMeshPrimitive<Moving>::getThicknessBase() { return plugin->thicknessBase; }
template <int Moving>
Vector HairyMeshPrimitive<Moving>::getGravity() { return plugin->gravityVector * plugin->gravityBase; }
template <int Moving>
float HairyMeshPrimitive<Moving>::getLengthBase() { return plugin->lengthBase; }
template <int Moving>
float HairyMeshPrimitive<Moving>::getBend() { return plugin->bend; }
template <int Moving>
float HairyMeshPrimitive<Moving>::getTaper() { return plugin->taper; }
template <int Moving>
float HairyMeshPrimitive<Moving>::getLengthVar() { return plugin->lengthVar; }
template <int Moving>
float HairyMeshPrimitive<Moving>::getDirVar() { return plugin->dirVar; }
template <int Moving>
float HairyMeshPrimitive<Moving>::getThicknessVar() { return plugin->thicknessVar; }
template <int Moving>
float HairyMeshPrimitive<Moving>::getGravityVar() { return plugin->gravityVar; }

// Spreads roots evenly over the triangle by taking the square root of one draw. With u1 = 0.5 and
// u2 = 0.25 the weights are 0.25, 0.25 and 0.5; they add up to 1. The stream is separate from the
// one in generateHair, so fillRecord can find a root without generating the strand, and it is
// seeded with the mesh face index rather than the reserved id.
template <int Moving>
void HairyMeshPrimitive<Moving>::getRootCoords(Vector& bary, int faceId, int hair) {
    FurRandom a = FurRandom::streamA(hair, faceId - firstFaceId);
    const float u1 = a.next(), u2 = a.next();
    const float b2 = 1.0f - std::sqrt(u2);
    const float b1 = u1 * (1.0f - b2);
    bary = Vector((1.0f - b2) - b1, b1, b2);
}

// Computes the K knots of one strand and, if both axis arrays are given, its cross-section axes.
// It returns 0 when the hair does not exist, possibly after writing some positions, so the outputs
// count only when it returns 1. The order of the random draws is part of the result: inserting or
// moving one changes every later property of the strand.
template <int Moving>
int HairyMeshPrimitive<Moving>::generateHair(int faceId, int hair, const Vector V[3], const Vector Nc[3],
                                             Vector* positions, Vector* axesS, Vector* axesU) {
    const int f = faceId - firstFaceId;
    const int K = getDefaultNumKnots();
    if (K < 2) return 0;
    Vector b;
    getRootCoords(b, faceId, hair);
    // Root and normal are blended from the corners with the same weights; the blended normal is
    // not renormalized.
    const Vector P = V[0] * b.x + V[1] * b.y + V[2] * b.z;
    const Vector N = Nc[0] * b.x + Nc[1] * b.y + Nc[2] * b.z;

    FurRandom r = FurRandom::streamB(hair, f);
    const float density = mapDensity(f, b, P, N);
    // Density acts as a survival probability for the hair. The negated comparison also rejects a
    // NaN density.
    if (!(r.next() < density)) return 0;

    Vector D;
    mapInitialDirection(D, f, b, P, N);
    if (D.length() < 1e-8f) return 0;
    D = D / D.length();

    Vector Bd;
    mapBendDirection(Bd, f, b, P, N);
    // T1 and T2 span the plane of the face, so the two draws tilt the bend direction sideways by
    // at most half of dirVar along each, for draws from 0 to 1.
    const Vector T1 = normalize(V[1] - V[0]);
    const Vector C = crossDouble(V[2] - V[0], V[1] - V[0]);
    const Vector T2 = normalize(cross(C, T1));
    const float dirVar = getDirVar();
    const float r3 = r.next(), r4 = r.next();
    Bd = Bd + T1 * ((r3 - 0.5f) * dirVar) + T2 * ((r4 - 0.5f) * dirVar);
    if (Bd.length() < 1e-8f) return 0;
    Bd = Bd / Bd.length();

    const float steps = float(K - 1);
    const float gravityVar = getGravityVar();
    Vector G = getGravity();
    // This scheme also serves length and thickness: a variation of 0.2 scales the base by 0.8 to
    // 1.0 for draws from 0 to 1, so variation only reduces it.
    G = G * ((1.0f - gravityVar) + gravityVar * r.next());
    // Gravity is added once per knot, so it is divided by the number of segments to keep the total
    // pull from growing with the knot count.
    G = G * mapGravity(f, b, P, N) / steps;

    const float lengthVar = getLengthVar();
    const float L = getLengthBase() * ((1.0f - lengthVar) + lengthVar * r.next()) * mapLength(f, b, P, Bd);
    const float B = getBend() * mapBend(f, b, P, N);
    if (L < 1e-12f) return 0;

    const float thicknessVar = getThicknessVar();
    const float W = getThicknessBase() * ((1.0f - thicknessVar) + thicknessVar * r.next()) * mapThickness(f, b, P, N);
    if (W < 1e-6f) return 0;

    // The constant change of direction per knot. Without a bend texture or direction variation, Bd
    // is the unit root normal, so for a unit N it cancels and only gravity bends the hair.
    const Vector E = (G + Bd - N) * B;
    Vector p = P, d = D;
    for (int k = 0; k < K; ++k) {
        positions[k] = p;
        // The direction is bent before the step, so the first segment already deviates from D.
        // Each step is L / steps long: with K = 5 and L = 2, four segments of 0.5. The position
        // computed in the last pass is not stored.
        d = d + E;
        const float length = d.length();
        if (length < 1e-6f) return 0;
        d = d / length;
        p = p + d * (L / steps);
    }
    // A caller that wants positions alone stops before the last draw, so it gets the same
    // positions as a full call.
    if (!axesS || !axesU) return 1;

    const float r8 = r.next();
    const float a = (r8 + r8) * 3.1415927f;
    // A start vector in the plane of the face, turned by a random angle, so that neighbouring
    // strands do not share one cross-section orientation.
    const Vector R = (V[1] - V[0]) * std::cos(a) + (V[2] - V[0]) * std::sin(a);
    const float taper = getTaper();
    Vector previousU;
    for (int k = 0; k < K; ++k) {
        // Inner knots take the direction between both neighbours, which smooths the frame across a
        // bend; the two ends use their single segment.
        const Vector tangent = k == 0 ? positions[1] - positions[0]
                                      : (k == K - 1 ? positions[K - 1] - positions[K - 2] : positions[k + 1] - positions[k - 1]);
        // Each frame is derived from the U axis of the previous knot rather than from a fixed
        // vector, which keeps the cross-section from twisting suddenly along the strand.
        const Vector S = unitIfLong(crossDouble(k == 0 ? R : previousU, tangent), 1e-6f);
        const Vector U = unitIfLong(crossDouble(tangent, S), 1e-6f);
        previousU = U;
        float w = W;
        if (taper > 0.01f) {
            const float s = float(k) / steps;
            // Width falls linearly towards the tip, which keeps at least 1% of it. With a taper of
            // 0.8 the middle has 0.6 W and the tip 0.2 W.
            w = W * ((1.0f - s) + s * std::max(1.0f - taper, 0.01f));
        }
        axesS[k] = S * w;
        axesU[k] = U * w;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Texture look-ups at the root

// The calling thread's context, describing the root as a hit on this primitive's face.
template <int Moving>
QuilContext* HairyMeshPrimitive<Moving>::describeRoot(int face, const Vector& bary, const Vector& root,
                                                      const Vector& normal) {
    IntersectionData* record = nullptr;
    QuilContext* rc = plugin->rootContext(record);
    if (!rc) return nullptr;
    record->clearLeading();
    record->shadeData = getShadeData();
    record->quilShadeData = getSurfaceShadeData();
    record->shadeInstance = getShadeInstance();
    record->faceIndex = face;
    record->bary[0] = bary.x;
    record->bary[1] = bary.y;
    record->bary[2] = bary.z;
    record->point = TracePoint(root.x, root.y, root.z);
    record->distance = 1.0;
    record->geomNormal = normal;
    MeshInfo* first = instance->sampleMeshes[0];
    // The smooth normal comes from the first sample, while the corners below come from this
    // primitive's own sample.
    record->normal = instance->sampleNormalMatrices[0] * first->getSmoothNormal(face, bary);
    Vector corners[3], cornerNormals[3];
    if (cornersOf(face, sampleIndex, meshInfo, corners, cornerNormals)) {
        record->p0 = corners[0];
        record->edge1 = corners[1] - corners[0];
        record->edge2 = corners[2] - corners[0];
    }
    // Done last, so that the context receives the completed record.
    rc->setRayResult(*record, 1);
    return rc;
}

template <int Moving>
float HairyMeshPrimitive<Moving>::mapFloat(TextureFloatInterface* tex, int face, const Vector& bary,
                                           const Vector& root, const Vector& normal) {
    // The result is a multiplier, so 1 leaves the plug-in's base value unchanged when there is no
    // texture.
    if (!tex) return 1.0f;
    QuilContext* rc = describeRoot(face, bary, root, normal);
    return rc ? tex->getTexFloat(*rc) : 1.0f;
}

// Tu and Tv: the world directions in which the map channel's u and v grow over the face; from
// the normal alone when the mesh has no map channel (or the face's UVWs are degenerate). A normal
// along z has no (n.y, -n.x) direction: Tu is then x, the limit of the formula from the +y side,
// so that the frame never collapses.
template <int Moving>
void HairyMeshPrimitive<Moving>::rootFrame(int face, const Vector& n, Vector& tu, Vector& tv) const {
    // This frame from the normal is set first and remains the answer at each early return below.
    tu = n.x == 0.0f && n.y == 0.0f ? Vector(1.0f, 0.0f, 0.0f) : normalize(Vector(n.y, -n.x, 0.0f));
    tv = normalize(cross(n, tu));
    int position = meshInfo->findMapChannel(plugin->mapChannel);
    // If the requested channel does not exist, the mesh's first channel stands in for it.
    if (position < 0 && meshInfo->getNumMapChannels() > 0) position = 0;
    MapChannel* channel = position >= 0 ? meshInfo->getMapChannel(position) : nullptr;
    Vector corners[3], cornerNormals[3];
    if (!channel || !channel->hasFace(face) || !cornersOf(face, sampleIndex, meshInfo, corners, cornerNormals)) return;
    const Vector* uvw = channel->vertices;
    const int* idx = channel->faces + 3 * face;
    const Vector uv0 = uvw[idx[0]], uv1 = uvw[idx[1]], uv2 = uvw[idx[2]];
    const float du1 = uv1.x - uv0.x, dv1 = uv1.y - uv0.y, du2 = uv2.x - uv0.x, dv2 = uv2.y - uv0.y;
    const float det = du1 * dv2 - du2 * dv1;
    if (det == 0.0f) return;
    const Vector e1 = corners[1] - corners[0], e2 = corners[2] - corners[0];
    // Solves the two edge equations for the u and v directions. With UVs (0,0), (1,0) and (0,1)
    // the determinant is 1, so tu is e1 and tv is e2. Dividing by the signed determinant keeps the
    // directions right for mirrored UVs.
    tu = (e1 * dv2 - e2 * dv1) / det;
    tv = (e2 * du1 - e1 * du2) / det;
    if (tu.length() > 1e-12f) tu = tu / tu.length();
    if (tv.length() > 1e-12f) tv = tv / tv.length();
}

template <int Moving>
void HairyMeshPrimitive<Moving>::mapDirection(TextureInterface* tex, Vector& out, int face, const Vector& bary,
                                              const Vector& root, const Vector& normal) {
    out = normal;
    if (!tex) return;
    QuilContext* rc = describeRoot(face, bary, root, normal);
    if (!rc) return;
    const AColor c = tex->getTexColor(*rc);
    Vector tu, tv;
    rootFrame(face, normal, tu, tv);
    // Red and green are centred on 0.5 and blue is not, so the colour (0.5, 0.5, 1) reproduces the
    // normal. The result is not a unit vector; generateHair normalizes it and drops the hair if it
    // is too short.
    out = tu * (c.color.r - 0.5f) + tv * (c.color.g - 0.5f) + normal * c.color.b;
}

template <int Moving>
float HairyMeshPrimitive<Moving>::mapLength(int face, const Vector& bary, const Vector& root, const Vector& normal) {
    return mapFloat(plugin->lengthTex, face, bary, root, normal);
}
template <int Moving>
void HairyMeshPrimitive<Moving>::mapBendDirection(Vector& out, int face, const Vector& bary, const Vector& root,
                                                  const Vector& normal) {
    mapDirection(plugin->bendDirectionTex, out, face, bary, root, normal);
}
template <int Moving>
void HairyMeshPrimitive<Moving>::mapInitialDirection(Vector& out, int face, const Vector& bary, const Vector& root,
                                                     const Vector& normal) {
    mapDirection(plugin->initialDirectionTex, out, face, bary, root, normal);
}
template <int Moving>
float HairyMeshPrimitive<Moving>::mapBend(int face, const Vector& bary, const Vector& root, const Vector& normal) {
    return mapFloat(plugin->bendTex, face, bary, root, normal);
}
template <int Moving>
float HairyMeshPrimitive<Moving>::mapGravity(int face, const Vector& bary, const Vector& root, const Vector& normal) {
    return mapFloat(plugin->gravityTex, face, bary, root, normal);
}
template <int Moving>
float HairyMeshPrimitive<Moving>::mapDensity(int face, const Vector& bary, const Vector& root, const Vector& normal) {
    return mapFloat(plugin->densityTex, face, bary, root, normal);
}
template <int Moving>
float HairyMeshPrimitive<Moving>::mapThickness(int face, const Vector& bary, const Vector& root,
                                               const Vector& normal) {
    return mapFloat(plugin->thicknessTex, face, bary, root, normal);
}

// ---------------------------------------------------------------------------------------------
// Hit data: the hair's root on its mesh face

template <int Moving>
PluginBase* HairyMeshPrimitive<Moving>::getShadeData() {
    return shadeData ? shadeData->asShadeable() : nullptr;
}

template <int Moving>
PluginBase* HairyMeshPrimitive<Moving>::getShadeInstance() {
    return shadeInstance ? shadeInstance->asShadeInstance() : nullptr;
}

template <int Moving>
QuilShadeData* HairyMeshPrimitive<Moving>::getSurfaceShadeData() {
    return shadeData ? shadeData->asQuilShadeData() : nullptr;
}

// Turns a hit on a hair segment into a hit on the mesh face below it. The generic hair record is
// filled first, and the face index, barycentrics and triangle edges are then written over it. The
// hit primitive must be a segment whose strand is owned by a Face.
template <int Moving>
void HairyMeshPrimitive<Moving>::fillRecord(const RayRecord& ray, IntersectionData& record, bool singlePrecisionPoint) {
    Segment* segment = static_cast<Segment*>(const_cast<void*>(ray.hitPrimitive));
    Strand& strand = segment->strand();
    Face& face = *static_cast<Face*>(strand.owner);
    fillHairHitRecord(ray, record, segment, getShadeData(), getSurfaceShadeData(), getShadeInstance(), singlePrecisionPoint);
    record.faceIndex = int(face.primitiveId) - firstFaceId;
    Vector bary;
    // Strand ids run on from the face's firstStrandId, so the difference is the hair number that
    // seeded the root, and the same root weights come out again.
    getRootCoords(bary, int(face.primitiveId), int(strand.primitiveId) - face.firstStrandId);
    record.bary[0] = bary.x;
    record.bary[1] = bary.y;
    record.bary[2] = bary.z;
    setFurSegmentParameter(record, segment->closestParameter(ray));
    Vector corners[3];
    if constexpr (Moving == 0) {
        for (int i = 0; i < 3; ++i) corners[i] = face.corners[i];
    } else {
        // A moving face must give its corners at the time of the ray, not at the start of the
        // interval.
        face.cornersAt(ray.time, corners);
    }
    record.p0 = corners[0];
    record.edge1 = corners[1] - corners[0];
    record.edge2 = corners[2] - corners[0];
}

template <int Moving>
void HairyMeshPrimitive<Moving>::setupHit(const RayRecord& ray, IntersectionData& record) {
    fillRecord(ray, record, false);
}

// Lane by lane, each with its own time (moving fur included).
template <int Moving>
void HairyMeshPrimitive<Moving>::setupHitBundle(const QUtils::RayBundle& rays, QUtils::HitBundle& hits,
                                    const uint8_t* rayIndices, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        // The index list selects the lanes; hit records of lanes not listed are left alone.
        const int lane = rayIndices[i];
        fillRecord(QUtils::bundleRay(rays, hits, lane), hits.info[lane], true);
    }
}

// The member definitions live in this source file, so both variants are instantiated here for
// other files to link against.
template class HairyMeshPrimitive<0>;
template class HairyMeshPrimitive<1>;
