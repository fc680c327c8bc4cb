// Rounded-edge normals: near a sharp edge the shading normal bends toward a blend of both
// faces' normals, fading out at the rounding radius. The edge data is built on first use.
#include "geometry/mesh/MeshEdges.h"

#include <cmath>

#include "geometry/mesh/MeshMath.h"
#include "geometry/mesh/MeshStore.h"

using QUtils::Vector;
using QUtils::dot;

namespace {

constexpr float kUnitLimit = 1e-12f;

Vector unit(const Vector& v) { return meshmath::normalizedAbove(v, kUnitLimit); }

// Records of every face's edges. Two faces with the same vertex pair share one record; a third
// face on that pair starts a record of its own. A face that names a vertex twice has ambiguous
// corners: its edges become boundary edges that nothing else joins.
void buildEdgeRecords(DefMeshInfo& mesh, MeshEdges& edges) {
    const int numFaces = mesh.getNumFaces();
    const int* faces = mesh.getFaces();
    edges.faceEdges.assign(3 * static_cast<size_t>(numFaces), -1);
    std::vector<int32_t> chainHead(static_cast<size_t>(mesh.getNumVertices()), -1);  // per smaller vertex
    std::vector<int32_t> chainNext;
    for (int f = numFaces - 1; f >= 0; --f) {
        if (!mesh.hasFace(f))
            continue;
        const int* v = faces + 3 * f;
        const bool repeatsVertex = v[0] == v[1] || v[1] == v[2] || v[0] == v[2];
        for (int k = 0; k < 3; ++k) {
            const int a = v[k], c = v[(k + 1) % 3], o = v[(k + 2) % 3];
            const int low = a < c ? a : c, high = a < c ? c : a;
            int found = -1;
            if (!repeatsVertex) {
                for (int r = chainHead[low]; r >= 0; r = chainNext[r]) {
                    const EdgeRecord& e = edges.records[r];
                    const int eLow = e.v0 < e.v1 ? e.v0 : e.v1, eHigh = e.v0 < e.v1 ? e.v1 : e.v0;
                    if (eLow == low && eHigh == high && e.faceCount < 2) {
                        found = r;
                        break;
                    }
                }
            }
            if (found >= 0) {
                EdgeRecord& e = edges.records[found];
                e.face1 = f;
                e.edge1 = k;
                e.opposite1 = o;
                e.faceCount = 2;
            } else {
                found = static_cast<int>(edges.records.size());
                edges.records.push_back(EdgeRecord{a, c, f, -1, k, -1, o, -1, 1});
                chainNext.push_back(-1);
                if (!repeatsVertex) {
                    chainNext[found] = chainHead[low];
                    chainHead[low] = found;
                }
            }
            edges.faceEdges[3 * static_cast<size_t>(f) + k] = found;
        }
    }
}

void buildVertexEdges(int numVertices, MeshEdges& edges) {
    std::vector<int32_t>& start = edges.vertexStart;
    start.assign(static_cast<size_t>(numVertices) + 1, 0);
    for (const EdgeRecord& e : edges.records) {
        ++start[e.v0 + 1];
        ++start[e.v1 + 1];
    }
    edges.longestList = 0;
    for (int v = 0; v < numVertices; ++v) {
        if (start[v + 1] > edges.longestList)
            edges.longestList = start[v + 1];
        start[v + 1] += start[v];
    }
    edges.vertexEdges.assign(static_cast<size_t>(start[numVertices]), 0);
    std::vector<int32_t> fill(start.begin(), start.end() - 1);
    for (int r = 0; r < static_cast<int>(edges.records.size()); ++r) {
        edges.vertexEdges[fill[edges.records[r].v0]++] = r;
        edges.vertexEdges[fill[edges.records[r].v1]++] = r;
    }
}

// The shading normal of vertex v in face f, of unit length (when it has a length).
Vector cornerNormal(DefMeshInfo& mesh, int face, int vertex) {
    const int* v = mesh.getFaces() + 3 * face;
    const int corner = v[0] == vertex ? 0 : v[1] == vertex ? 1 : 2;
    return unit(mesh.getCornerNormal(face, corner, 0));
}

void markSmoothEdges(DefMeshInfo& mesh, MeshEdges& edges) {
    edges.smoothEdges.resize(3 * mesh.getNumFaces(), 0);
    for (int r = 0; r < static_cast<int>(edges.records.size()); ++r) {
        const EdgeRecord& e = edges.records[r];
        if (e.faceCount < 2)
            continue;
        const double d = meshmath::dotDouble(cornerNormal(mesh, e.face0, e.v0), cornerNormal(mesh, e.face1, e.v0));
        if (std::fabs(d - 1.0) < 1e-4)
            edges.smoothEdges.set(r);
    }
}

struct EdgeInput {
    Vector p0, p1;       // end positions of v0 and v1
    Vector a, bb, c, d;  // face 0 normals at v0, v1; face 1 normals at v0, v1
    Vector s0, s1;       // smoothed vertex normals of v0 and v1
};

// The rounded normal contributed by one sharp edge at P and its weight t (0 on the edge, 1 at
// the radius); false when P is beyond the radius or past the edge's ends.
bool edgeNormal(const EdgeInput& in, float r2, float invR, const Vector& P, Vector& normal, float& t) {
    const Vector e = in.p1 - in.p0;
    const Vector planeNormal = unit(e);
    const float along = dot(planeNormal, e);
    if (std::fabs(along) < 1e-6f)
        return false;
    const Vector Q = in.p0 + e * (dot(planeNormal, P - in.p0) / along);

    const float ax = std::fabs(e.x), ay = std::fabs(e.y), az = std::fabs(e.z);
    int i = ay > ax ? 1 : 0;
    if (az > (ax > ay ? ax : ay))
        i = 2;
    if ((P[i] - in.p0[i]) * (in.p1[i] - P[i]) < -0.001f)
        return false;

    const float delta2 = (Q - P).lengthSqr();
    if (delta2 > r2)
        return false;
    t = std::sqrt(delta2) * invR;
    const float k = 1.0f - t;

    const float d0Sqr = (Q - in.p0).lengthSqr(), d1Sqr = (Q - in.p1).lengthSqr();
    const float d0 = std::sqrt(d0Sqr), d1 = std::sqrt(d1Sqr);
    const bool near0 = d0Sqr < r2, near1 = d1Sqr < r2;
    const bool flat0 = std::fabs(dot(in.a, in.bb) - 1.0f) < 0.001f;
    const bool flat1 = std::fabs(dot(in.c, in.d) - 1.0f) < 0.001f;
    auto mix = [d0, d1](const Vector& x, const Vector& y) { return unit(x * d1 + y * d0); };

    Vector A, C;
    if (!near0 && !near1) {
        A = flat0 ? in.a : mix(in.a, in.bb);
        C = flat1 ? in.c : mix(in.c, in.d);
    } else if (near0 && near1) {
        A = flat0 ? mix(in.s0, in.s1) : mix(in.a, in.bb);
        C = flat1 ? mix(in.s0, in.s1) : mix(in.c, in.d);
    } else if (flat0 && flat1) {
        // Near one end only, between two flat faces: lean toward that end's smoothed normal.
        const float dn = near0 ? d0 : d1;
        const Vector& sn = near0 ? in.s0 : in.s1;
        const float g = r2 * invR - dn;
        A = unit(in.a * dn + sn * g);
        C = unit(sn * g + in.c * dn);
    } else {
        A = mix(in.a, in.bb);
        C = mix(in.c, in.d);
    }
    const Vector sum = A + C;
    const float length = sum.length();
    normal = length > kUnitLimit ? sum * (k / length) : sum;
    return true;
}

}  // namespace

void releaseEdges(MeshEdges* edges) { delete edges; }

void DefMeshInfo::ensureEdges() {
    if (edgesReady.load(std::memory_order_acquire))
        return;
    QUtils::os::SectionGuard guard(edgeLock);
    if (edgesReady.load(std::memory_order_relaxed))
        return;
    MeshEdges* built = new MeshEdges;
    buildEdgeRecords(*this, *built);
    buildVertexEdges(numVertices, *built);
    markSmoothEdges(*this, *built);
    delete edges;
    edges = built;
    edgesReady.store(1, std::memory_order_release);
}

Vector DefMeshInfo::getRoundedNormal(int face, const Vector& bary, float radius, int blend) {
    const Vector N = unit(getSmoothNormal(face, bary));
    if (!hasFace(face))
        return N;
    ensureEdges();
    ensureSmoothNormals();
    const Vector P = getSurfacePoint(face, bary);
    const float r2 = radius * radius;
    const float invR = 1.0f / radius;

    const int32_t* own = &edges->faceEdges[3 * static_cast<size_t>(face)];
    bool ownMet[3] = {false, false, false};
    float W = 1.0f;
    Vector S;
    int counted = 0;
    for (int corner = 0; corner < 3; ++corner) {
        const int vertex = faces[3 * face + corner];
        for (int i = edges->vertexStart[vertex]; i < edges->vertexStart[vertex + 1]; ++i) {
            const int r = edges->vertexEdges[i];
            if (edges->smoothEdges.get(r))
                continue;
            const int ownIndex = r == own[0] ? 0 : r == own[1] ? 1 : r == own[2] ? 2 : -1;
            if (ownIndex >= 0) {
                if (ownMet[ownIndex])
                    continue;
                ownMet[ownIndex] = true;
            }
            const EdgeRecord& e = edges->records[r];
            if (e.faceCount < 2)
                continue;
            EdgeInput in;
            in.p0 = vertices[e.v0];
            in.p1 = vertices[e.v1];
            in.a = cornerNormal(*this, e.face0, e.v0);
            in.bb = cornerNormal(*this, e.face0, e.v1);
            in.c = cornerNormal(*this, e.face1, e.v0);
            in.d = cornerNormal(*this, e.face1, e.v1);
            in.s0 = smoothNormals[e.v0];
            in.s1 = smoothNormals[e.v1];
            Vector E;
            float t;
            if (!edgeNormal(in, r2, invR, P, E, t))
                continue;
            S = S * t + E * W;
            W = W * t;
            ++counted;
        }
    }
    if (blend)
        S = S + N * W;
    else if (counted == 0)
        return N;
    return unit(S);
}
