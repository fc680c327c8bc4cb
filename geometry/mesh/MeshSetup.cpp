// Set-up of the mesh store from its source's parameters at the mesh's time: reads the arrays
// (sharing the core's list storage where it has one), reports every inconsistency as a message
// naming the mesh, welds coincident vertices when asked and computes the object-space box.
// Nothing found here stops the set-up.
#include <climits>
#include <vector>

#include "geometry/mesh/MapChannel.h"
#include "geometry/mesh/MeshStore.h"
#include "geometry/mesh/MeshWeld.h"
#include "geometry/mesh/SharedArrays.h"
#include "qutils/Parameters.h"
#include "qutils/ProgressCallback.h"

using QUtils::QuilPluginParameter;
using QUtils::RefArray;
using QUtils::Vector;

namespace {

// Truncation toward zero; a value that no index can hold (not finite, or beyond the int
// range) becomes -1, which every index check rejects.
int toIndex(float value) {
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        return -1;
    return int(value);
}

// A vector list: the core's own storage when it has it, else read element by element.
// Answers the element count (0 for an absent or empty list).
int readVectors(QuilPluginParameter* p, double time, RefArray<Vector>& out) {
    const int n = p->getCount(time);
    if (n < 1)
        return 0;
    RefArray<Vector> list = p->getVectorList(time);
    if (list.data && list.count >= n) {
        out = list;
        return n;
    }
    QUtils::allocateRefArray(out, n);
    for (int i = 0; i < n; ++i)
        out.data[i] = p->getVector(i, time);
    return n;
}

// Three indices per face: an int list (a trailing one or two entries are ignored), or one
// vector per face whose components are truncated to indices. Answers the face count; a list of
// more vectors than an index array can hold three indices of gives no faces.
int readFaces(QuilPluginParameter* p, double time, RefArray<int>& out) {
    const int n = p->getCount(time);
    if (n < 1)
        return 0;
    const int numFaces = n / 3;
    RefArray<int> list = p->getIntList(time);
    if (list.data && list.count >= 3 * numFaces) {
        out = list;
        return numFaces;
    }
    if (p->getType(0, time) != QUtils::TYPE_INT) {
        if (3LL * n > INT_MAX)
            return 0;
        QUtils::allocateRefArray(out, 3 * n);
        for (int f = 0; f < n; ++f) {
            const Vector v = p->getVector(f, time);
            for (int k = 0; k < 3; ++k)
                out.data[3 * f + k] = toIndex(v[k]);
        }
        return n;
    }
    QUtils::allocateRefArray(out, 3 * numFaces);
    for (int j = 0; j < 3 * numFaces; ++j)
        out.data[j] = p->getInt(j, time);
    return numFaces;
}

// An int list of n > 0 entries, shared or read element by element.
int readInts(QuilPluginParameter* p, double time, RefArray<int>& out) {
    const int n = p->getCount(time);
    if (n < 1)
        return 0;
    RefArray<int> list = p->getIntList(time);
    if (list.data && list.count >= n) {
        out = list;
        return n;
    }
    QUtils::allocateRefArray(out, n);
    for (int i = 0; i < n; ++i)
        out.data[i] = p->getInt(i, time);
    return n;
}

// Whether any of the indices lies outside [0, limit).
bool anyOutside(const int* indices, long long count, int limit) {
    for (long long i = 0; i < count; ++i)
        if (indices[i] < 0 || indices[i] >= limit)
            return true;
    return false;
}

// Extends an index array of `have` faces to `faces` faces, the added entries -1 (no index).
// Readers of a mesh see the face count only, so every face must have its three entries.
void padFaces(RefArray<int>& array, int have, int faces) {
    RefArray<int> padded;
    QUtils::allocateRefArray(padded, 3 * faces);
    for (int j = 0; j < 3 * faces; ++j)
        padded.data[j] = j < 3 * have ? array.data[j] : -1;
    array = padded;
}

// Which channels interpolate their frames: a list of channel numbers, or one flag for all.
struct SmoothDerivs {
    std::vector<int> channels;
    bool isList = false;
    int all = 1;

    void read(QuilPluginParameter* p, double time) {
        if (!p)
            return;
        const int n = p->getCount(time);
        if (n > 0) {
            isList = true;
            for (int i = 0; i < n; ++i)
                channels.push_back(p->getInt(i, time));
        } else if (n == -1) {
            all = p->getBool(0, time) ? 1 : 0;
        }
    }
    int flagFor(int channel) const {
        if (!isList)
            return all;
        for (int c : channels)
            if (c == channel)
                return 1;
        return 0;
    }
};

class Reporter {
public:
    Reporter(QUtils::ProgressCallback* sink, const char* name) : sink(sink), name(name ? name : "") {}
    template <class... Args>
    void operator()(const char* format, Args... args) const {
        if (sink)
            sink->info(format, args..., name);
    }

private:
    QUtils::ProgressCallback* sink;
    const char* name;
};

}  // namespace

void DefMeshInfo::setup(QUtils::ProgressCallback* messages) {
    if (isSetUp)
        return;
    releaseAll();
    isSetUp = 1;
    const Reporter report(messages, params.name);

    if (params.vertices)
        numVertices = readVectors(params.vertices, time, vertexArray);
    vertices = vertexArray.data;

    if (params.faces)
        numFaces = readFaces(params.faces, time, faceArray);
    faces = faceArray.data;
    if (anyOutside(faces, 3LL * numFaces, numVertices))
        report("Face vertex index out of range for mesh \"%s\".\n");

    if (params.normals)
        numNormals = readVectors(params.normals, time, normalArray);
    normals = normalArray.data;

    if (params.faceNormals) {
        numFaceNormalFaces = readFaces(params.faceNormals, time, faceNormalArray);
        faceNormals = faceNormalArray.data;
        if (anyOutside(faceNormals, 3LL * numFaceNormalFaces, numNormals))
            report("There are out of range face normal vertices for mesh \"%s\"\n");
        if (numFaceNormalFaces != numFaces)
            report("Face normals count (%i) doesn't match face count (%i) for mesh \"%s\"\n", numFaceNormalFaces,
                   numFaces);
        if (faceNormals && numFaceNormalFaces < numFaces) {
            padFaces(faceNormalArray, numFaceNormalFaces, numFaces);
            faceNormals = faceNormalArray.data;
        }
    }

    readChannels(messages);

    if (params.edge_visibility)
        readInts(params.edge_visibility, time, edgeVisibility);

    if (params.face_mtlIDs) {
        const int n = readInts(params.face_mtlIDs, time, mtlIDArray);
        mtlIDs = mtlIDArray.data;
        if (n > 0 && n != numFaces)
            report("Face mtlIDs count (%i) doesn't match face count (%i) for mesh \"%s\"\n", n, numFaces);
    }

    // Normals without their own indices are indexed like the vertices.
    if (normals && !faceNormals) {
        faceNormalArray = faceArray;
        faceNormals = faceNormalArray.data;
        numFaceNormalFaces = numFaces;
    }

    std::vector<int> remap;
    if (params.weld_threshold && weldVertices(vertices, numVertices, params.weld_threshold->getFloat(0, time), remap)) {
        RefArray<int> welded;
    QUtils::allocateRefArray(welded, 3 * numFaces);
        for (int j = 0; j < 3 * numFaces; ++j) {
            const int v = faces[j];
            welded.data[j] = v >= 0 && v < numVertices ? remap[size_t(v)] : v;
        }
        faceArray = welded;
        faces = faceArray.data;
    }

    smoothUVBorders = params.smooth_uv_borders ? (params.smooth_uv_borders->getBool(0, time) ? 1 : 0) : 1;

    meshBox.makeEmpty();
    for (int i = 0; i < numVertices; ++i)
        meshBox.add(vertices[i]);

    validateFaces();
}

void DefMeshInfo::readChannels(QUtils::ProgressCallback* messages) {
    SmoothDerivs derivs;
    derivs.read(params.smooth_derivs, time);
    QuilPluginParameter* p = params.map_channels;
    const int count = p ? p->getCount(time) : 0;
    if (count < 1)
        return;
    const Reporter report(messages, params.name);
    channels = new MapChannel[count];
    numChannels = count;
    for (int i = 0; i < count; ++i) {
        void* element = p->enterElement(i);
        if (!element)
            continue;
        MapChannel& c = channels[i];
        c.channel = p->getInt(0, time);
        c.smoothFrames = derivs.flagFor(c.channel);
        if (void* list = p->enterElement(1)) {
            RefArray<Vector> uvw;
            const int n = readVectors(p, time, uvw);
            c.setVertices(uvw, n);
            p->leaveElement(list);
        }
        if (void* list = p->enterElement(2)) {
            RefArray<int> uvwFaces;
            const int n = readFaces(p, time, uvwFaces);
            c.setFaces(uvwFaces, n);
            if (n != numFaces)
                report("Texture face count (%i) doesn't match face count (%i) for mesh \"%s\"\n", n, numFaces);
            if (anyOutside(c.faces, 3LL * c.numFaces, c.numVertices))
                report("Face texture vertex index out of range for mesh \"%s\".\n");
            p->leaveElement(list);
        }
        c.validateFaces();
        p->leaveElement(element);
    }
}
