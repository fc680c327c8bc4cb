/*
 * Links each render triangle back to the polygon it was cut from, so that shading can ask for that
 * polygon's corner positions, degree and first Ptex face. The arrays must be set and the degrees
 * read first, then validate must pass, and only then may build run, because build indexes the
 * arrays without checks. The lookups keep reading those arrays through stored pointers, so the
 * arrays must outlive them.
 */
#include "textures/single/ptex/OrigMesh.h"

using namespace QUtils;

OrigPolyMesh::~OrigPolyMesh() { freeFaces(); }

void OrigPolyMesh::freeFaces()
{
    for (OrigFace& face : faces)
        delete face.centroid;
    faces.clear();
}

// A parameter without data still returns true but leaves numDegrees at 0, so validate turns down a
// mesh that has faces.
bool OrigPolyMesh::readDegrees(double time, QuilPluginParameter* param)
{
    if (!param)
        return false;
    degreeList = param->getIntList(time);
    degrees = degreeList.data;
    numDegrees = degreeList.data ? degreeList.count : 0;
    return true;
}

void OrigPolyMesh::build()
{
    freeFaces();
    triangleFaces.clear();
    faces.resize(size_t(numFaces));
    int offset = 0, ptexFace = 0;
    for (int j = 0; j < numFaces; ++j) {
        const int degree = degrees[j];
        OrigFace& face = faces[size_t(j)];
        face.vertexIndices = origFaces + offset;
        Vector sum(0.0f, 0.0f, 0.0f);
        for (int c = 0; c < degree; ++c)
            sum = sum + vertices[face.vertexIndices[c]];
        face.centroid = new Vector(sum / float(degree));
        face.firstPtexFace = ptexFace;
        ptexFace += degree == 4 ? 1 : degree;  // a non-quad gets one sub-face per corner
        offset += degree;
        // Faces of 4 and 5 corners append 0, 0, 1, 1, 1. A degree below 2 would become a huge
        // unsigned count, which validate rules out beforehand.
        triangleFaces.insert(triangleFaces.end(), size_t(degree - 2), j);
    }
    numTriangles = int(triangleFaces.size());
}

bool OrigPolyMesh::validate(int numVertices, int numOrigIndices, int ptexFaces) const
{
    if (numDegrees < numFaces)
        return false;
    // Summed in 64 bits so that large degrees cannot overflow an int and match the index count by
    // accident.
    long long total = 0, ptexTotal = 0;
    for (int j = 0; j < numFaces; ++j) {
        if (degrees[j] < 3)
            return false;
        total += degrees[j];
        ptexTotal += degrees[j] == 4 ? 1 : degrees[j];
    }
    if (total != numOrigIndices || ptexTotal > ptexFaces)
        return false;
    for (int i = 0; i < numOrigIndices; ++i)
        if (origFaces[i] < 0 || origFaces[i] >= numVertices)
            return false;
    return true;
}

Vector OrigPolyMesh::getVertex(int triangle, int corner) const
{
    const OrigFace& face = faces[size_t(faceOf(triangle))];
    return vertices[face.vertexIndices[adjustCorner(triangle, corner)]];
}

int OrigPolyMesh::getDegree(int triangle) const { return degrees[faceOf(triangle)]; }

const OrigFace* OrigPolyMesh::getFace(int triangle) const { return &faces[size_t(faceOf(triangle))]; }

int OrigPolyMesh::adjustCorner(int triangle, int corner) const
{
    const int degree = getDegree(triangle);
    // Reversal keeps corner 0 and is its own inverse: a quad's 0, 1, 2, 3 become 0, 3, 2, 1.
    return reverse ? (degree - corner) % degree : corner;
}

void OrigTriMesh::build()
{
    triangles.resize(size_t(numFaces));
    for (int i = 0; i < numFaces; ++i)
        triangles[size_t(i)] = origFaces + 3 * i;
    numTriangles = numFaces;
}

bool OrigTriMesh::validate(int numVertices, int numOrigIndices, int ptexFaces) const
{
    if (numOrigIndices != 3 * numFaces || numFaces > ptexFaces)
        return false;
    for (int i = 0; i < numOrigIndices; ++i)
        if (origFaces[i] < 0 || origFaces[i] >= numVertices)
            return false;
    return true;
}

Vector OrigTriMesh::getVertex(int triangle, int corner) const
{
    return vertices[triangles[size_t(triangle)][adjustCorner(triangle, corner)]];
}

int OrigTriMesh::adjustCorner(int, int corner) const { return reverse ? (3 - corner) % 3 : corner; }
