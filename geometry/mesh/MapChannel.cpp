/*
 * Ties a channel's UVW faces to the mesh faces of the same index, and answers hit queries by
 * blending corner values with the hit's barycentric weights. The owner sets vertices and faces
 * first, then runs validateFaces, whose per-face marks guard the index reads that follow. Averaged
 * vertex frames and border flags are built by the first query that needs them: one thread builds
 * under the lock, then a ready flag lets later queries read without it. releaseDerived drops all
 * of this, so the setup must be repeated before the channel answers again.
 */
#include "geometry/mesh/MapChannel.h"

#include <cstring>

#include "framework/plugin/Allocation.h"
#include "geometry/mesh/FaceFrame.h"
#include "geometry/mesh/MeshInfo.h"
#include "geometry/mesh/MeshMath.h"
#include "geometry/mesh/UVTree.h"
#include "qutils/QuilContext.h"

using QUtils::Vector;

MapChannel::MapChannel() { QUtils::initCriticalSection(lock); }

MapChannel::~MapChannel() {
    releaseDerived();
    QUtils::deleteCriticalSection(lock);
    vertexFlags.release();
    vertexArray.release();
    faceArray.release();
}

void MapChannel::setVertices(const QUtils::RefArray<Vector>& list, int count) {
    vertexArray = list;
    vertices = vertexArray.data;
    numVertices = vertices ? count : 0;
}

// faceCount counts triangles, so the list must hold 3 * faceCount indices.
void MapChannel::setFaces(const QUtils::RefArray<int>& list, int faceCount) {
    faceArray = list;
    faces = faceArray.data;
    numFaces = faces ? faceCount : 0;
}

// Must run after both setters, since it tests the indices against numVertices. Bad faces are
// marked rather than removed, which keeps UVW face i paired with mesh face i. With 4 vertices, a
// face (1, 2, 4) is marked 0 because 4 is out of range.
void MapChannel::validateFaces() {
    delete[] faceOK;
    faceOK = nullptr;
    if (numFaces <= 0)
        return;
    faceOK = new uint8_t[numFaces];
    for (int f = 0; f < numFaces; ++f) {
        const int* t = faces + 3 * f;
        bool ok = true;
        for (int k = 0; k < 3; ++k)
            ok = ok && t[k] >= 0 && t[k] < numVertices;
        faceOK[f] = ok;
    }
}

// Takes no lock, so no query may be running. The referenced arrays stay held; only the raw
// pointers into them are dropped.
void MapChannel::releaseDerived() {
    faces = nullptr;
    vertices = nullptr;
    numFaces = 0;
    numVertices = 0;
    delete[] faceOK;
    faceOK = nullptr;
    delete[] vertexFrames;
    vertexFrames = nullptr;
    delete uvTree.load();
    uvTree = nullptr;
    vertexFlags.release();
    flagsReady = 0;
    framesReady = 0;
}

// Reads mesh face f's corners when the face exists and names existing vertices.
static bool meshCorners(MeshInfo* mesh, int f, Vector p[3]) {
    if (f < 0 || f >= mesh->getNumFaces())
        return false;
    const int* v = mesh->getFaces() + 3 * f;
    const Vector* verts = mesh->getVertices();
    const int n = mesh->getNumVertices();
    for (int k = 0; k < 3; ++k) {
        if (v[k] < 0 || v[k] >= n)
            return false;
        p[k] = verts[v[k]];
    }
    return true;
}

// Returns false unless both the UVW face and the mesh face are readable, as their counts may
// differ.
bool MapChannel::faceFrameAt(int f, MeshInfo* mesh, Vector frame[3]) const {
    Vector p[3];
    if (!hasFace(f) || !meshCorners(mesh, f, p))
        return false;
    const int* t = faces + 3 * f;
    return faceFrame(p[0], p[1], p[2], vertices[t[0]], vertices[t[1]], vertices[t[2]], frame);
}

// Each face adds its frame to its three UVW vertices, and the sums are then divided by the number
// of contributions. Vertex t owns entries 3 * t to 3 * t + 2. The averages are not normalised.
void MapChannel::computeVertexFrames(MeshInfo* mesh) {
    delete[] vertexFrames;
    vertexFrames = nullptr;
    if (!vertices || !faces)
        return;
    vertexFrames = new Vector[3 * size_t(numVertices)];
    int* counts = new int[numVertices]();
    for (int f = 0; f < numFaces; ++f) {
        Vector frame[3];
        if (!faceFrameAt(f, mesh, frame))
            continue;
        for (int k = 0; k < 3; ++k) {
            const int t = faces[3 * f + k];
            for (int j = 0; j < 3; ++j)
                vertexFrames[3 * t + j] += frame[j];
            ++counts[t];
        }
    }
    for (int t = 0; t < numVertices; ++t) {
        if (counts[t] == 0)
            continue;
        for (int j = 0; j < 3; ++j)
            vertexFrames[3 * t + j] /= float(counts[t]);
    }
    delete[] counts;
}

void MapChannel::ensureVertexFrames(MeshInfo* mesh) {
    if (framesReady.load(std::memory_order_acquire))
        return;
    QUtils::os::SectionGuard guard(lock);
    // Another thread may have built the frames while this one waited for the lock.
    if (framesReady.load(std::memory_order_relaxed))
        return;
    computeVertexFrames(mesh);
    // Stored last, with release order, so that a thread seeing 1 also sees the finished frames. It
    // is set even when there was nothing to build, hence the callers' null checks on vertexFrames.
    framesReady.store(1, std::memory_order_release);
}

void MapChannel::getVertexFrame(int face, int corner, Vector frame[3], MeshInfo* mesh) {
    ensureVertexFrames(mesh);
    const bool known = vertexFrames && hasFace(face) && corner >= 0 && corner < 3;
    const Vector* source = known ? vertexFrames + 3 * faces[3 * face + corner] : nullptr;
    for (int j = 0; j < 3; ++j)
        frame[j] = source ? source[j] : Vector();
}

void MapChannel::getFrame(const QUtils::QuilContext& rc, Vector frame[3], MeshInfo* mesh) {
    for (int j = 0; j < 3; ++j)
        frame[j] = Vector();
    const int f = rc.faceIndex;
    // The flat flag wins over everything; the interpolated flag forces blending even when
    // smoothFrames is 0.
    const bool interpolated =
        !(rc.rayFlags & kFlatFramesFlag) && ((rc.rayFlags & kInterpolatedFramesFlag) || smoothFrames);
    if (!interpolated) {
        faceFrameAt(f, mesh, frame);
        return;
    }
    ensureVertexFrames(mesh);
    if (!vertexFrames || !hasFace(f))
        return;
    const int* t = faces + 3 * f;
    for (int j = 0; j < 3; ++j)
        frame[j] = meshmath::interpolate(vertexFrames[3 * t[0] + j], vertexFrames[3 * t[1] + j],
                                         vertexFrames[3 * t[2] + j], rc.bary);
}

void MapChannel::getUVWTransform(const QUtils::QuilContext& rc, Vector out[4], MeshInfo* mesh) {
    getFrame(rc, out, mesh);
    getUVW(out[3], rc);
}

void MapChannel::getUVW(Vector& out, const QUtils::QuilContext& rc) {
    const int f = rc.faceIndex;
    if (!hasFace(f)) {
        out = Vector();
        return;
    }
    const int* t = faces + 3 * f;
    out = meshmath::interpolate(vertices[t[0]], vertices[t[1]], vertices[t[2]], rc.bary);
}

// Sums the weights of the corners that name the last UVW vertex. With 10 vertices, corners (7, 9,
// 9) and weights (0.2, 0.3, 0.5) give 0.8.
float MapChannel::getUVWWeight(const QUtils::QuilContext& rc) {
    const int f = rc.faceIndex;
    float weight = 0.0f;
    if (!hasFace(f))
        return weight;
    for (int k = 0; k < 3; ++k)
        if (faces[3 * f + k] == numVertices - 1)
            weight += rc.bary[k];
    return weight;
}

BitSet* MapChannel::getVertexFlags(MeshInfo* mesh) {
    if (!flagsReady.load(std::memory_order_acquire)) {
        QUtils::os::SectionGuard guard(lock);
        if (!flagsReady.load(std::memory_order_relaxed)) {
            buildVertexFlags(mesh);
            flagsReady.store(1, std::memory_order_release);
        }
    }
    return &vertexFlags;
}

// Does nothing until getVertexFlags has built the flags. It only clears flags: a UVW vertex loses
// its flag as soon as one of its corners lies on a mesh vertex whose geometric flag is clear.
void MapChannel::maskVertexFlags(MeshInfo* mesh, const BitSet* geometric) {
    if (!flagsReady.load(std::memory_order_acquire) || !geometric)
        return;
    QUtils::os::SectionGuard guard(lock);
    const int n = numFaces < mesh->getNumFaces() ? numFaces : mesh->getNumFaces();
    const int* meshFaces = mesh->getFaces();
    for (int f = 0; f < n; ++f) {
        if (!hasFace(f))
            continue;
        for (int k = 0; k < 3; ++k) {
            const int v = meshFaces[3 * f + k];
            if (geometric->contains(v) && !geometric->get(v))
                vertexFlags.clear(faces[3 * f + k]);
        }
    }
}
