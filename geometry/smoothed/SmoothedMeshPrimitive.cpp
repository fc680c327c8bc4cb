/*
 * Expands a smoothed mesh into smoothed faces when the tree asks for them, collapses it again, and
 * turns hits on the faces' triangles back into hits on the mesh. Expansion runs in a fixed order:
 * topology and smooth bits, subdivision counts per edge, preparation of the faces, shared corner
 * rings, then bounds and registration. The faces keep pointing into the control mesh and end
 * positions held here, so they are deleted before that topology. Hit set-up walks the other way,
 * from leaf triangle to owning face to control triangle, and needs the expanded state to be alive.
 */
#include "geometry/smoothed/SmoothedMeshPrimitive.h"

#include <algorithm>

#include "geometry/displaced/BundleLanes.h"
#include "geometry/mesh/DeleteArray.h"
#include "geometry/mesh/MapChannel.h"
#include "geometry/mesh/MeshInfo.h"

namespace QUtils {

namespace {

// The unnamed pointer argument serves to pick the overload by box type and is not read. Without
// motion the bounds come from sample 0, whatever index is passed.
StaticBox displacedBoundsOf(BaseDisplacedMeshInstance* inst, int, StaticBox*) {
    const DisplacementSettings& s = inst->settings;
    return inst->sampleMeshes[0]->getDisplacedBox(s.minDisplacement, s.maxDisplacement, inst->sampleTransforms[0],
                                                  inst->sampleNormalMatrices[0], s.keep_continuity);
}

// Bounds of the interval from sample k to k + 1, so k may be at most sampleCount - 2. Times are
// fractions of the whole range: with 3 samples, n1 is 2 and k = 1 covers 0.5 to 1.
MovingBox displacedBoundsOf(BaseDisplacedMeshInstance* inst, int k, MovingBox*) {
    const DisplacementSettings& s = inst->settings;
    const float n1 = float(inst->sampleCount - 1);
    return inst->sampleMeshes[k]->getDisplacedMovingBox(
        s.minDisplacement, s.maxDisplacement, s.keep_continuity, float(k) / n1, float(k + 1) / n1,
        inst->sampleTransforms[k], inst->sampleTransforms[k + 1], inst->sampleNormalMatrices[k],
        inst->sampleNormalMatrices[k + 1], inst->nextMeshes[k]);
}

}  // namespace

template <class Box, class Instance, int Moving>
SmoothedMeshPrimitive<Box, Instance, Moving>::SmoothedMeshPrimitive(Instance* inst, int time)
    : instance(inst),
      meshData(inst->sampleMeshes[time]),
      nextMeshData(Moving ? inst->nextMeshes[time] : inst->sampleMeshes[time]),
      shadeData(time, inst, this),
      shadeInstance(time, inst),
      timeIndex(time) {
    // The null pointer carries just the type Box, which selects the static or moving overload
    // above.
    box = displacedBoundsOf(inst, time, static_cast<Box*>(nullptr));
}

template <class Box, class Instance, int Moving>
SmoothedMeshPrimitive<Box, Instance, Moving>::~SmoothedMeshPrimitive() {
    // Normally collapsed before; a primitive deleted while expanded frees its faces here.
    delete[] faces;
    freeTopology();
}

template <class Box, class Instance, int Moving>
void SmoothedMeshPrimitive<Box, Instance, Moving>::freeTopology() {
    // Reached from both freeChildren and the destructor, so after a collapse it runs a second time
    // on state already released. The faces must be gone first, because they refer to the control
    // mesh and the arrays freed here.
    deleteArray(mapChannelMeshes);
    deleteArray(channelSmoothBits);
    deleteArray(endPositions);
    deleteArray(faceOfTriangle);
    numMapChannels = 0;
    controlMesh.free();
    sharedRings.clear();
}

// Cuts the bounds alone; the mesh itself is not divided. In a moving box, code / 4 picks position
// (0) or velocity and code % 4 the axis: code 5 splits the velocity along y. Codes 3 and 7 name no
// axis, and both halves then keep the whole box.
template <class Box, class Instance, int Moving>
void SmoothedMeshPrimitive<Box, Instance, Moving>::splitBBox(int axisCode, float position, Box& left, Box& right) {
    left = right = box;
    if constexpr (Moving != 0) {
        const int axis = axisCode % 4;
        if (axis > 2) return;
        (axisCode / 4 == 0 ? left.position : left.velocity).pmax[axis] = position;
        (axisCode / 4 == 0 ? right.position : right.velocity).pmin[axis] = position;
    } else {
        if (axisCode < 0 || axisCode > 2) return;
        left.pmax[axisCode] = position;
        right.pmin[axisCode] = position;
    }
}

// ---------------------------------------------------------------------------------------------
// Expansion

template <class Box, class Instance, int Moving>
int SmoothedMeshPrimitive<Box, Instance, Moving>::generateChildren(DynamicRaycaster* raycaster, int threadIndex) {
    // Must come first: the edge counts and the faces are both derived from the control mesh built
    // here. The total is kept in bytesUsed so that freeChildren can report the same amount.
    bytesUsed = buildTopology();
    const DisplacementSettings& s = instance->settings;
    // Control vertices are stored relative to controlMesh.origin, so measuring edges needs no more
    // than that offset added back.
    const TraceTransform atOrigin(Matrix(1.0f), TracePoint(controlMesh.origin));
    int* counts = computeEdgeSubdivisions(controlMesh, atOrigin, instance->renderer, s.view_dep, s.edge_length,
                                          s.max_subdivs);
    // Null when displacement is inactive; DisplacementFinder then takes a displacement of 0 and
    // leaves the limit points where they are.
    StaticSmoothedDisplacementFunc* displacement =
        instance->displacementActive ? static_cast<StaticSmoothedDisplacementFunc*>(instance) : nullptr;
    bytesUsed += createFaces(raycaster, threadIndex, counts, displacement);
    delete[] counts;
    return bytesUsed;
}

// Starts from the channel's own vertex flags, then clears bits while walking the face corners. If
// channel vertex 7 stands for mesh vertices 2 and 5 and just 2 is smooth, bit 7 ends up clear. The
// order of the faces does not matter, since the walk only clears. A channel vertex used by no face
// keeps its flag.
template <class Box, class Instance, int Moving>
void SmoothedMeshPrimitive<Box, Instance, Moving>::channelBits(int channel, MapChannel* map, MeshInfo* mesh,
                                                               VertexSmoothBits& out) const {
    const ControlMesh& channelMesh = mapChannelMeshes[channel];
    const int n = channelMesh.numVertices;
    out.resize(n);
    BitSet* flags = map ? map->getVertexFlags(mesh) : nullptr;
    for (int i = 0; i < n; ++i) {
        if (flags && flags->get(i))
            out.set(i);
        else
            out.clear(i);
    }
    // A channel vertex is smooth only where every mesh vertex it stands for is smooth.
    const int* meshFaces = mesh->getFaces();
    // A null map gives a count of 0, which keeps the loop below from touching it. The smaller
    // count keeps both face arrays in range when they differ in length.
    const int faceCount = std::min(mesh->getNumFaces(), map ? map->numFaces : 0);
    const int vertexCount = mesh->getNumVertices();
    for (int f = 0; f < faceCount; ++f) {
        if (!map->hasFace(f)) continue;
        for (int k = 0; k < 3; ++k) {
            const int c = map->faces[3 * f + k], v = meshFaces[3 * f + k];
            if (c < 0 || c >= n || v < 0 || v >= vertexCount) continue;
            // Reads the mesh's smoothBits, so the main control mesh must be built before any
            // channel. A vertex past the end of the bits counts as not smooth.
            if (v >= smoothBits.bitCount() || !smoothBits.isSet(v)) out.clear(c);
        }
    }
}

template <class Box, class Instance, int Moving>
int SmoothedMeshPrimitive<Box, Instance, Moving>::buildTopology() {
    MeshInfoInfoProvider start(meshData), end(nextMeshData);
    ControlMeshSource source;
    source.transform = instance->sampleTransforms[timeIndex];
    source.mesh = &start;
    // A moving primitive also reads the transform at timeIndex + 1, the end of its interval, and
    // has the build fill endPositions.
    if (Moving) {
        source.nextTransform = instance->sampleTransforms[timeIndex + 1];
        source.nextMesh = &end;
        source.wantEndPositions = 1;
    }
    int bytes = int(controlMesh.build(source, Moving ? &endPositions : nullptr, &smoothBits));

    numMapChannels = std::max(meshData->getNumMapChannels(), 0);
    mapChannelMeshes = new ControlMesh[size_t(numMapChannels)];
    channelSmoothBits = new VertexSmoothBits[size_t(numMapChannels)];
    for (int i = 0; i < numMapChannels; ++i) {
        MapChannel* map = meshData->getMapChannel(i);
        // An absent channel leaves its default-constructed entry in place, so array positions
        // still match channel numbers.
        if (!map) continue;
        MapChannelInfoProvider channel(map, meshData);
        ControlMeshSource channelSource;
        // Texture coordinates must not follow the object's placement, hence the unit transforms.
        // Channels are taken from the start mesh even when the primitive moves.
        channelSource.transform = TraceTransform(1);
        channelSource.nextTransform = TraceTransform(1);
        channelSource.mesh = &channel;
        bytes += int(mapChannelMeshes[i].build(channelSource, nullptr, nullptr));
        channelBits(i, map, meshData, channelSmoothBits[i]);
    }
    return bytes;
}

template <class Box, class Instance, int Moving>
int SmoothedMeshPrimitive<Box, Instance, Moving>::createFaces(DynamicRaycaster* raycaster, int threadIndex,
                                                              const int* counts,
                                                              StaticSmoothedDisplacementFunc* displacement) {
    const ControlMesh& mesh = controlMesh;
    // A hidden edge shared by two triangles is the diagonal of a quadrilateral, so each such edge
    // yields one face covering both.
    auto isQuadEdge = [&](const ControlEdge& e) { return !e.visible && e.numFaces == 2; };
    auto isLoneTriangle = [&](const ControlFace& f) {
        for (int k = 0; k < 3; ++k)
            if (f.e[k] < 0 || !mesh.edges[f.e[k]].visible) return false;
        return true;
    };
    // The array is sized once and must not move, because the raycaster is given the address of
    // each face. The counting tests must stay the same as those in the creation loops below, since
    // add does not check the bound.
    int n = 0;
    for (int e = 0; e < mesh.numEdges; ++e) n += isQuadEdge(mesh.edges[e]);
    for (int f = 0; f < mesh.numFaces; ++f) n += isLoneTriangle(mesh.faces[f]);
    // Quadrilateral identifiers run past the faces (first + faces + edge): reserve both ranges.
    if (firstFaceId == -1) firstFaceId = raycaster->reserveIds(mesh.numFaces + mesh.numEdges);

    faces = new Face[size_t(n)];
    numFaces = n;
    numCreatedFaces = 0;
    faceOfTriangle = new int[size_t(std::max(mesh.numFaces, 1))];
    // A triangle that ends up in no face keeps -1, which getSurfacePoint answers with default
    // values.
    std::fill(faceOfTriangle, faceOfTriangle + mesh.numFaces, -1);
    int bytes = n * int(sizeof(Face));

    const float samples = float(instance->sampleCount - 1);
    SmoothedFaceSetup setup;
    setup.controlMesh = &controlMesh;
    setup.smoothBits = &smoothBits;
    setup.numChannels = numMapChannels;
    setup.channelMeshes = mapChannelMeshes;
    setup.channelSmoothBits = channelSmoothBits;
    setup.displacement = displacement;
    setup.threadIndex = threadIndex;
    setup.owner = this;
    setup.endPositions = endPositions;
    setup.tStart = Moving ? float(timeIndex) / samples : 0.0f;
    setup.tEnd = Moving ? float(timeIndex + 1) / samples : 0.0f;
    setup.sharedRings = &sharedRings;
    // One setup object is reused, with four fields changed per face. edgeCounts points to an array
    // local to the loop body, so it is valid only during prepare.
    auto add = [&](int isQuad, const int* edgeCounts, int index, int id) {
        Face& face = faces[numCreatedFaces];
        setup.isQuad = isQuad;
        setup.edgeCounts = edgeCounts;
        setup.faceIndex = index;
        setup.primitiveId = id;
        bytes += face.prepare(setup);
        ++numCreatedFaces;
    };
    for (int e = 0; e < mesh.numEdges; ++e) {
        const ControlEdge& edge = mesh.edges[e];
        if (!isQuadEdge(edge)) continue;
        const ControlFace& t0 = mesh.faces[edge.face[0]];
        const ControlFace& t1 = mesh.faces[edge.face[1]];
        const int k0 = edge.slot[0], k1 = edge.slot[1];
        // The four outer edges in order round the quadrilateral, leaving out the diagonal. With k0
        // = 2 and k1 = 0 these are t1.e[2], t0.e[0], t0.e[1] and t1.e[1].
        const int c[4] = {counts[t1.e[(k1 + 2) % 3]], counts[t0.e[(k0 + 1) % 3]], counts[t0.e[(k0 + 2) % 3]],
                          counts[t1.e[(k1 + 1) % 3]]};
        // Recorded before add, while numCreatedFaces is still the index of the face about to be
        // made.
        faceOfTriangle[edge.face[0]] = faceOfTriangle[edge.face[1]] = numCreatedFaces;
        add(1, c, e, firstFaceId + mesh.numFaces + e);
    }
    for (int f = 0; f < mesh.numFaces; ++f) {
        const ControlFace& face = mesh.faces[f];
        if (!isLoneTriangle(face)) continue;
        const int c[3] = {counts[face.e[0]], counts[face.e[1]], counts[face.e[2]]};
        faceOfTriangle[f] = numCreatedFaces;
        add(0, c, f, firstFaceId + f);
    }
    // The corner rings are refined once for all faces, then each face's bounds read them.
    sharedRings.setPositions(Moving != 0, controlMesh.vertices, endPositions, &smoothBits);
    bytes += int(sharedRings.memoryUsed());
    // A separate pass, since bounds need the rings, which are set up after all faces are prepared.
    // Each face has its bounds before it is handed to the raycaster.
    for (int i = 0; i < numCreatedFaces; ++i) {
        faces[i].computeBounds(threadIndex);
        raycaster->addPrimitive(threadIndex, &faces[i], this, int(faces[i].primitiveId));
    }
    return bytes;
}

template <class Box, class Instance, int Moving>
int SmoothedMeshPrimitive<Box, Instance, Moving>::freeChildren(DynamicRaycaster* raycaster, int threadIndex) {
    // The raycaster has to let go of the faces before their array is deleted.
    for (int i = 0; i < numCreatedFaces; ++i) raycaster->releasePrimitive(threadIndex, &faces[i]);
    delete[] faces;
    faces = nullptr;
    numFaces = 0;
    numCreatedFaces = 0;
    freeTopology();
    return bytesUsed;
}

// ---------------------------------------------------------------------------------------------
// Hits

template <class Box, class Instance, int Moving>
void SmoothedMeshPrimitive<Box, Instance, Moving>::meshPointOf(const Face& face, int triangle, const float w[3],
                                                               int& meshFace, float bary[3]) const {
    // For a quadrilateral, y and z are its two parameters and controlPointOf picks which of the
    // two triangles they fall in; its faceIndex is an edge index and cannot be reported as a mesh
    // face. For a lone triangle the three components are already the weights.
    const Vector p = face.gridParameterOf(triangle, w);
    if (face.isQuad) {
        face.controlPointOf(p.y, p.z, meshFace, bary);
        return;
    }
    meshFace = face.faceIndex;
    bary[0] = p.x;
    bary[1] = p.y;
    bary[2] = p.z;
}

template <class Box, class Instance, int Moving>
void SmoothedMeshPrimitive<Box, Instance, Moving>::setupHit(const RayHit& ray, HitInfo& info) {
    typedef typename std::conditional<Moving != 0, MovingTriangle, StaticTriangle>::type Tri;
    Tri* leaf = const_cast<Tri*>(static_cast<const Tri*>(ray.hitPrimitive));
    Face* face = static_cast<Face*>(leaf->owner);
    int meshFace;
    float bary[3];
    // Undoes the numbering of TriCallback: with firstTriangleId 500, a leaf with identifier 507 is
    // triangle 7 of its face.
    meshPointOf(*face, int(leaf->primitiveId) - face->firstTriangleId, ray.hitBary, meshFace, bary);

    info.primitive = leaf;
    info.shadeData = shadeData.asShadeable();
    info.shadeInstance = shadeInstance.asShadeInstance();
    info.quilShadeData = shadeData.asQuilShadeData();
    info.registration = instance->registration;
    info.reserved = 0;
    info.hitID = ray.hitID;
    info.distance = ray.hitDistance;
    info.point = ray.origin + TracePoint(ray.dir) * ray.hitDistance;
    // The shading normal comes from the smoothed face, the geometric one from the flat triangle
    // that was hit.
    face->getNormal(&info.normal, ray);
    leaf->getGeomNormal(&info.geomNormal, ray);
    info.faceIndex = meshFace;
    for (int k = 0; k < 3; ++k) info.bary[k] = bary[k];
    // The mesh triangle at the start of the interval.
    const ControlFace& f = controlMesh.faces[meshFace];
    const Vector* p = controlMesh.vertices;
    // The origin is added to the corner alone; in the edge vectors it cancels out.
    info.p0 = p[f.v[0]] + controlMesh.origin;
    info.edge1 = p[f.v[1]] - p[f.v[0]];
    info.edge2 = p[f.v[2]] - p[f.v[0]];
}

template <class Box, class Instance, int Moving>
void SmoothedMeshPrimitive<Box, Instance, Moving>::setupHitBundle(const RayBundle& rays, HitBundle& hits,
                                                                  const uint8_t* rayIndices, unsigned count) {
    forListedLanes(rays, hits, rayIndices, count, [&](const RayHit& ray, HitInfo& info, int lane) {
        setupHit(ray, info);
        hits.bary0[lane] = info.bary[0];
        hits.bary1[lane] = info.bary[1];
        hits.bary2[lane] = info.bary[2];
    });
}

template <class Box, class Instance, int Moving>
void SmoothedMeshPrimitive<Box, Instance, Moving>::getSurfacePoint(Vector& uvw, Vector frame[3], int faceIndex,
                                                                   const float* bary, int channel, BitSet* flags,
                                                                   int reserved) {
    // The lookup also covers a primitive that has not been expanded, where the table is still
    // null. The original faceIndex is passed on below because a quadrilateral's face must know
    // which of its two triangles is meant.
    const int at = faceOfTriangle && faceIndex >= 0 && faceIndex < controlMesh.numFaces ? faceOfTriangle[faceIndex] : -1;
    if (at < 0 || at >= numCreatedFaces) {
        uvw = Vector();
        frame[0] = Vector(1, 0, 0);
        frame[1] = Vector(0, 1, 0);
        frame[2] = Vector(0, 0, 1);
        return;
    }
    faces[at].getSurfacePoint(uvw, frame, faceIndex, bary, channel, flags, reserved);
}

// The header declares these two instantiations extern and the member bodies live here, so another
// combination of arguments needs its own line in both places.
template class SmoothedMeshPrimitive<StaticBox, BaseDisplacedMeshInstance, 0>;
template class SmoothedMeshPrimitive<MovingBox, BaseDisplacedMeshInstance, 1>;

}  // namespace QUtils
