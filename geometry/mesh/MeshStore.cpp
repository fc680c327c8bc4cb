/*
 * Keeps a mesh's arrays and answers queries on faces, normals, edges and map channels from them.
 * Raw pointers and counts sit beside the counted arrays and are what most queries read, so both
 * must change together. validateFaces condenses the index checks into flags per face, and the face
 * queries test those flags before following any index. Hit queries look a channel up by number and
 * hand it the shading context.
 */
#include "geometry/mesh/MeshStore.h"

#include "framework/plugin/Allocation.h"
#include "geometry/mesh/MapChannel.h"
#include "geometry/mesh/MeshEdges.h"
#include "geometry/mesh/MeshInfoTree.h"
#include "geometry/mesh/MeshMath.h"
#include "geometry/mesh/SharedArrays.h"
#include "qutils/QuilContext.h"

using QUtils::Vector;

DefMeshInfo::DefMeshInfo(const MeshParams& params, double time) : params(params), time(time) {
    QUtils::initCriticalSection(normalsLock);
    QUtils::initCriticalSection(edgeLock);
    QUtils::initCriticalSection(faceTreeLock);
}

DefMeshInfo::~DefMeshInfo() {
    releaseAll();
    freeFaceTree();
    QUtils::deleteCriticalSection(normalsLock);
    QUtils::deleteCriticalSection(edgeLock);
    QUtils::deleteCriticalSection(faceTreeLock);
    // releaseAll leaves these words alone, so they need their own release here.
    edgeVisibility.release();
}

// Everything set-up reads or derives, except the edge-visibility words, which set-up
// replaces only when the parameter has entries.
void DefMeshInfo::releaseAll() {
    // Takes none of the three locks, so no query may be running on this mesh. Each raw pointer is
    // cleared along with the array it views.
    vertexArray.release();
    numVertices = 0;
    vertices = nullptr;
    faceArray.release();
    numFaces = 0;
    faces = nullptr;
    normalArray.release();
    numNormals = 0;
    normals = nullptr;
    faceNormalArray.release();
    faceNormals = nullptr;
    numFaceNormalFaces = 0;
    mtlIDArray.release();
    mtlIDs = nullptr;
    delete[] smoothNormals;
    smoothNormals = nullptr;
    // Cleared with the data it announces; a flag left set would vouch for freed normals.
    normalsReady = 0;
    // Must run while numChannels and the records are still valid, before the array is deleted.
    for (int i = 0; i < numChannels; ++i)
        channels[i].releaseDerived();
    delete[] channels;
    channels = nullptr;
    numChannels = 0;
    delete[] faceFlags;
    faceFlags = nullptr;
    releaseEdges(edges);
    edges = nullptr;
    edgesReady = 0;
    isSetUp = 0;
}

// The flags are a snapshot of the current arrays and counts, so this has to run again after any of
// them changes. With 4 vertices, a face naming 0, 1, 4 loses kVerticesOK.
void DefMeshInfo::validateFaces() {
    delete[] faceFlags;
    faceFlags = numFaces > 0 ? new uint8_t[numFaces] : nullptr;
    for (int f = 0; f < numFaces; ++f) {
        uint8_t flags = kVerticesOK | kNormalsOK;
        for (int k = 0; k < 3; ++k) {
            const int v = faces[3 * f + k];
            if (v < 0 || v >= numVertices)
                flags &= uint8_t(~kVerticesOK);
            // Faces past the list's own length count as having no normals, although the padded
            // array could be read there.
            const int n = faceNormals && f < numFaceNormalFaces ? faceNormals[3 * f + k] : -1;
            if (n < 0 || n >= numNormals)
                flags &= uint8_t(~kNormalsOK);
        }
        faceFlags[f] = flags;
    }
}

MapChannel* DefMeshInfo::getMapChannel(int position) {
    return position >= 0 && position < numChannels ? &channels[position] : nullptr;
}

// Returns a position in the channel array, not a channel number; the first match wins, and -1
// means absent.
int DefMeshInfo::findMapChannel(int channel) {
    for (int i = 0; i < numChannels; ++i)
        if (channels[i].channel == channel)
            return i;
    return -1;
}

QUtils::Vector* DefMeshInfo::getMapChannelVertices(int position) {
    MapChannel* c = getMapChannel(position);
    return c ? c->vertices : nullptr;
}

int* DefMeshInfo::getMapChannelFaces(int position) {
    MapChannel* c = getMapChannel(position);
    return c ? c->faces : nullptr;
}

BitSet* DefMeshInfo::getMapChannelVertexFlags(int position) {
    MapChannel* c = getMapChannel(position);
    return c ? c->getVertexFlags(this) : nullptr;
}

// Three bits per face, ten faces per word. The word is answered shifted but not masked.
int DefMeshInfo::getEdgeVisibility(int face) {
    if (!edgeVisibility.data || face < 0 || face / 10 >= edgeVisibility.count)
        return 7;
    // Face 23 is in word 2, shifted by 9. Bits above the low three belong to later faces, so a
    // caller must mask them off.
    return edgeVisibility.data[face / 10] >> (3 * (face % 10));
}

int DefMeshInfo::isEdgeVisible(int face, int edge) {
    if (edge < 0 || edge > 2)
        return 0;
    if (!edgeVisibility.data || face < 0 || face / 10 >= edgeVisibility.count)
        return 1;
    // Visible means nonzero, not 1: edge 2 answers 4.
    return getEdgeVisibility(face) & (1 << edge);
}

QUtils::StaticBox DefMeshInfo::getTransformedBox(const QUtils::TraceTransform& tm) {
    QUtils::StaticBox box;
    const Vector offset = tm.offs.toVector();
    // Takes in every vertex, including those no face uses.
    for (int i = 0; i < numVertices; ++i)
        box.add(tm.m * vertices[i] + offset);
    return box;
}

// Not normalised: twice the face's area long; zero for a degenerate or invalid face.
Vector DefMeshInfo::getFaceNormal(int face) {
    if (!hasFace(face))
        return Vector();
    const int* v = faces + 3 * face;
    // The direction follows the corner order; swapping two corners flips it.
    return meshmath::crossRounded(vertices[v[1]] - vertices[v[0]], vertices[v[2]] - vertices[v[0]]);
}

Vector DefMeshInfo::getSmoothNormal(int face, const Vector& bary) {
    // Falls back to the unnormalised geometric normal, so callers can't count on unit length. The
    // normals read here are the indexed list, not the derived smoothNormals.
    if (!faceNormals || !hasFaceNormals(face))
        return getFaceNormal(face);
    const int* n = faceNormals + 3 * face;
    return meshmath::interpolate(normals[n[0]], normals[n[1]], normals[n[2]], bary);
}

Vector DefMeshInfo::getSurfacePoint(int face, const Vector& bary) {
    if (!hasFace(face))
        return Vector();
    const int* v = faces + 3 * face;
    return meshmath::interpolate(vertices[v[0]], vertices[v[1]], vertices[v[2]], bary);
}

// If only one of the two arrays is present, both are replaced. Needs faceFlags from validateFaces
// for the current faces, since getFaceNormal reads them and the last loop updates them.
void DefMeshInfo::makeFlatNormals() {
    if (normals && faceNormals)
        return;
    QUtils::RefArray<Vector> flat;
    QUtils::allocateRefArray(flat, numFaces);
    QUtils::RefArray<int> indices;
    QUtils::allocateRefArray(indices, 3 * numFaces);
    for (int f = 0; f < numFaces; ++f) {
        // One normal per face, shared by its three corners: face 5 stores normal 5 and the indices
        // 5, 5, 5. A face with a bad vertex index gets a zero normal.
        flat.data[f] = getFaceNormal(f);
        for (int k = 0; k < 3; ++k)
            indices.data[3 * f + k] = f;
    }
    normalArray = flat;
    normals = normalArray.data;
    numNormals = numFaces;
    faceNormalArray = indices;
    faceNormals = faceNormalArray.data;
    numFaceNormalFaces = numFaces;
    // Every index written above is below numNormals, so even faces with bad vertices now have
    // readable normals.
    for (int f = 0; f < numFaces; ++f)
        faceFlags[f] |= kNormalsOK;
}

int DefMeshInfo::getFaceMtlID(const QUtils::QuilContext& rc) {
    const int f = rc.faceIndex;
    // Checked against the list's own count, which need not match numFaces; faces beyond it get ID
    // 0.
    if (!mtlIDs || f < 0 || f >= mtlIDArray.count)
        return 0;
    return mtlIDs[f];
}

// An absent channel passes -1 on to getMapChannel, which turns it into null.
MapChannel* DefMeshInfo::channelAtHit(int channel) { return getMapChannel(findMapChannel(channel)); }

QUtils::Transform DefMeshInfo::getUVWTransform(const QUtils::QuilContext& rc, int channel, const QUtils::Matrix& m) {
    MapChannel* c = channelAtHit(channel);
    if (!c)
        return QUtils::Transform(QUtils::Matrix(1.0f), Vector());
    Vector frame[4];
    c->getUVWTransform(rc, frame, this);
    QUtils::Matrix result;
    // Column j is the frame applied to column j of m, so m acts first: a column (0, 2, 0) gives
    // twice frame[1]. The matrix is used as given, without inversion.
    for (int j = 0; j < 3; ++j)
        result.f[j] = frame[0] * m.f[j].x + frame[1] * m.f[j].y + frame[2] * m.f[j].z;
    return QUtils::Transform(result, frame[3]);
}

Vector DefMeshInfo::getUVW(const QUtils::QuilContext& rc, int channel) {
    MapChannel* c = channelAtHit(channel);
    Vector uvw;
    if (c)
        c->getUVW(uvw, rc);
    return uvw;
}

float DefMeshInfo::getUVWWeight(const QUtils::QuilContext& rc, int channel) {
    MapChannel* c = channelAtHit(channel);
    return c ? c->getUVWWeight(rc) : 1.0f;
}
