// The records of a bidirectional path sample: one vertex of a light or camera subpath, and a
// subpath over the worker's vertex buffer. Positions, directions and normals are world space;
// densities are per area (area density) and per projected solid angle (direction density).
#pragma once

#include "qutils/Types.h"

namespace QUtils {

class BRDFSampler;
class BSDFInterface;
class BSDFSampler;
class LightInterface;
class QuilContext;

// Vertex flags.
enum GIVertexFlags : int {
    GI_VERTEX_COSINE_FALLBACK = 1,  // direction from the cosine fallback
    GI_VERTEX_ESCAPED = 2,          // left the scene toward the environment
    GI_VERTEX_EMITTER = 4,          // hit an object without a BSDF
    GI_VERTEX_AT_INFINITY = 8       // placed at infinity along its direction
};

// Light flags (LightInterface::getFlags) that the subpaths and weights read.
enum GILightFlags : int {
    GI_LIGHT_HITTABLE = 1,  // camera paths can hit the emitter
    GI_LIGHT_DELTA = 2,     // no extent: next-event density 1
    GI_LIGHT_INFINITE = 4   // at infinity (no distance falloff)
};

// 1e18 stands for an unbounded density (a direction that cannot be sampled otherwise).
constexpr float GI_UNBOUNDED_DENSITY = 1e18f;
// Vertices at infinity stand this far back along their direction where distances are taken.
constexpr float GI_INFINITE_DISTANCE = 1e17f;

// The average of a colour's three channels.
inline float averageOf(const Color& c) { return (c.r + c.g + c.b) / 3.0f; }
// True for the zero vector, the normal of vertices that have none (the camera, escaped vertices).
inline bool isZeroVector(const Vector& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

struct GIPathVertex {
    Vector position;
    // Direction in which the path leaves the vertex (an escaped vertex: the incoming direction).
    Vector direction;
    // Unit surface normal at a hit; zero at the camera and at escaped vertices; the emission
    // normal at the first light vertex.
    Vector normal;
    Color colour;
    // The light sample taken at a camera vertex for the direct-light estimate.
    Vector lightSamplePoint, lightSampleNormal;
    float lightSampleAreaDensity = 0.0f, lightSampleDirectionDensity = 0.0f;
    float areaDensity = 1.0f;
    float directionDensity = GI_UNBOUNDED_DENSITY;
    // The context of the ray that found the vertex (the owned context; none at a first vertex).
    QuilContext* hitContext = nullptr;
    BSDFInterface* bsdf = nullptr;
    BSDFSampler* bsdfSampler = nullptr;
    // The leaf layer chosen for the vertex, and the material's top BRDF.
    BRDFSampler* chosenBRDF = nullptr;
    BRDFSampler* materialBRDF = nullptr;
    LightInterface* hitLight = nullptr;
    Color layerWeight{1.0f, 1.0f, 1.0f};
    float layerProbability = 1.0f;
    float layerNumber = 0.0f;
    float transparency = 0.09f;
    LightInterface* nextEventLight = nullptr;
    int flags = 0;
    QuilContext* ownedContext = nullptr;
    // The BRDF sample's weight for the outgoing direction.
    Color sampleColour;

    // The position used for distances: vertices at infinity stand far back along their direction.
    Vector distancePosition() const {
        return (flags & GI_VERTEX_AT_INFINITY) ? position - direction * GI_INFINITE_DISTANCE : position;
    }
};

struct GISubpath {
    static constexpr int maxDepth = 8;
    // Vertices that may be used; the buffer has one entry more.
    static constexpr int capacity = maxDepth + 1;

    GIPathVertex vertices[capacity + 1];
    int length = 0;
    QuilContext* startContext = nullptr;
    int result = 0;
    LightInterface* light = nullptr;
};

}  // namespace QUtils
