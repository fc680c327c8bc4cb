// The core's ray record: one ray with its searched interval and, after a query, the closest
// hit found so far. Geometry answers a query by writing the hit section and keeping the rest.
// Plain data; the stand-in core gives every field a defined start value.
#pragma once

#include <cstdint>

#include "qutils/Types.h"

namespace QUtils {

struct CollectedTriangle;

struct RayRecord {
    TracePoint origin;
    // Need not be unit length: hit distances are in units of this vector.
    Vector dir;
    // Object-space copies carry the reciprocal direction (each component limited to
    // [-1e18, 1e18]) and per axis 1 when the direction component is negative.
    TracePoint invDir;
    int dirNegative[3] = {0, 0, 0};
    // Searched interval of distances; queries never change it.
    double tmin = 0.0;
    double tmax = 1e18;
    // Ray time, normalised to the frame's motion-sample span.
    float time = 0.0f;
    // Carried unchanged into object-space copies.
    double carried[2] = {0.0, 0.0};

    // --- Hit section: written by the geometry that found a closer hit -------------------
    double hitDistance = 1e18;
    const void* hitPrimitive = nullptr;
    // Weights of the hit face's corners 0, 1, 2.
    float hitBary[3] = {0.0f, 0.0f, 0.0f};
    uint32_t hitWord = 0;
    // Hit data of the primitive; for meshes the face index within the mesh.
    int32_t faceIndex = -1;
    int32_t hitData[5] = {0, 0, 0, 0, 0};
    // Identity of the hit: the face's identity XOR (the instance number << 16).
    uint32_t hitID = 0;
    // The scene collector's triangle that was hit (TriangleSet::trace), so that its owner can
    // read the corners at the ray's time; null for hits on other primitives.
    const CollectedTriangle* hitTriangle = nullptr;

    // A face whose hit identity equals this is not hit (a ray leaving the face it starts on).
    uint32_t skipID = 0xFFFFFFFFu;
    uint8_t flags = 0;

    // Render thread tracing the ray: geometry that evaluates textures for a hit (displaced
    // shading normals) uses that thread's shading context.
    int threadIndex = 0;
    // The shading context's cache slot and stamp (QuilContext::shadeIndex, shadeStamp): hit
    // set-up that caches per shading point writes that slot of the thread's table.
    int shadeIndex = 0;
    uint32_t shadeStamp = 1;

    // --- Ray identity and analytic hit details --------------------------------------------------
    // Distance at which the ray begins (a continued ray starts where the previous one stopped;
    // 0 for camera rays).
    double startDistance = 0.0;
    // Depth of the ray in its tracing tree (0: camera rays) and the serial number of the traced
    // ray; the core copies both from the tracing context.
    int rayLevel = 0;
    uint32_t raySerial = 0;
    // How an analytic primitive was hit (boxes: 0 entering, 1 camera inside, 2 leaving) and the
    // position of the hit along a streak (0 at its start, 1 at its far end).
    int hitKind = 0;
    float hitParam = 0.0f;

    // --- Ray-server queries ---------------------------------------------------------------------
    // Segment of the current tree traversal: [tmin, min(tmax, hitDistance)] clipped to the
    // tree's box, shortened as closer hits are found.
    double segmentStart = 0.0;
    double segmentEnd = 0.0;
    // Nodes of motion-blur trees visited by the query (a statistic; never reset by a tree).
    int nodeVisits = 0;
    // Geometry generated for the query by on-demand primitives, handed back to the geometry
    // manager once the hit has been reported; null when none is held.
    void* generatedGeometry = nullptr;
};

// The name primitives use for a single ray with its hit.
using RayHit = RayRecord;

}  // namespace QUtils
