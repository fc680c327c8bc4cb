// The exporter's untriangulated mesh as the Ptex texture sees it: polygon faces (vertex counts
// and indices) over vertex positions, and the render triangles cut from them, n - 2 consecutive
// triangles per face of n vertices. OrigPolyMesh serves quad-type files (one Ptex face per quad,
// one per corner of any other polygon), OrigTriMesh triangle-type files (one per triangle).
#pragma once

#include "framework/plugin/RefArray.h"
#include "qutils/Parameters.h"
#include "qutils/Types.h"

#include <vector>

struct OrigFace {
    const int* vertexIndices;  // the face's first index in origFaces
    QUtils::Vector* centroid;  // mean of its vertex positions
    int firstPtexFace;
};

class OrigMesh {
public:
    virtual ~OrigMesh() = default;
    // Derives the lookup tables once the arrays are set.
    virtual void build() = 0;
    // Position of a render triangle's polygon corner (reversed order when reverse is set).
    virtual QUtils::Vector getVertex(int triangle, int corner) const = 0;
    virtual int getDegree(int triangle) const = 0;
    // The polygon-face record of a render triangle; null for triangle meshes.
    virtual const OrigFace* getFace(int triangle) const = 0;
    virtual int adjustCorner(int triangle, int corner) const = 0;
    // Reads origFacesDegree at the time; true on success.
    virtual bool readDegrees(double time, QUtils::QuilPluginParameter* param) = 0;
    // Lists consistent with each other: degrees, index ranges, Ptex face IDs below ptexFaces.
    virtual bool validate(int numVertices, int numOrigIndices, int ptexFaces) const = 0;

    const QUtils::Vector* vertices = nullptr;
    const int* origFaces = nullptr;
    int numFaces = 0;
    int numTriangles = 0;
    bool reverse = false;
};

class OrigPolyMesh : public OrigMesh {
public:
    ~OrigPolyMesh() override;
    void build() override;
    QUtils::Vector getVertex(int triangle, int corner) const override;
    int getDegree(int triangle) const override;
    const OrigFace* getFace(int triangle) const override;
    int adjustCorner(int triangle, int corner) const override;
    bool readDegrees(double time, QUtils::QuilPluginParameter* param) override;
    bool validate(int numVertices, int numOrigIndices, int ptexFaces) const override;

    // The polygon face of a render triangle.
    int faceOf(int triangle) const { return triangleFaces[size_t(triangle)]; }

private:
    void freeFaces();

    std::vector<OrigFace> faces;
    QUtils::RefArray<int> degreeList;  // kept so that degrees stays valid until frame end
    const int* degrees = nullptr;
    int numDegrees = 0;
    std::vector<int> triangleFaces;
};

class OrigTriMesh : public OrigMesh {
public:
    void build() override;
    QUtils::Vector getVertex(int triangle, int corner) const override;
    int getDegree(int) const override { return 3; }
    const OrigFace* getFace(int) const override { return nullptr; }
    int adjustCorner(int triangle, int corner) const override;
    bool readDegrees(double, QUtils::QuilPluginParameter*) override { return true; }
    bool validate(int numVertices, int numOrigIndices, int ptexFaces) const override;

private:
    std::vector<const int*> triangles;
};
