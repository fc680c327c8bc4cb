// The core's intersection (hit) record: what the core and the shading code know of one hit.
// Geometry fills it when it sets up a hit for shading, or when it is asked for the surface at a
// point; the shading context receives it as its ray result (QuilContext::setRayResult).
#pragma once

#include <cstdint>

#include "qutils/Types.h"

class PluginBase;

namespace QUtils {

class QuilShadeData;

struct IntersectionData {
    // --- Leading fields: who was hit --------------------------------------------------------
    const void* primitive = nullptr;
    PluginBase* shadeData = nullptr;
    PluginBase* shadeInstance = nullptr;
    // The shade data's QuilShadeData part; null when there is no shade data.
    QuilShadeData* quilShadeData = nullptr;
    uintptr_t registration = 0;
    int32_t reserved = 0;
    uint32_t hitID = 0;

    // --- The hit ------------------------------------------------------------------------------
    double distance = 0.0;
    TracePoint point;
    // World orientation, not normalised.
    Vector normal;      // interpolated (shading) normal
    Vector geomNormal;  // geometric normal
    int32_t faceIndex = 0;
    // Weights of the face's corners 0, 1, 2 (the ray's three hit words).
    float bary[3] = {0.0f, 0.0f, 0.0f};
    // The hit triangle in world space: corner 0 and the edges to corners 1 and 2.
    Vector p0, edge1, edge2;
    // A value the geometry passes along with the hit.
    int32_t extra = 0;
    // A word the hit generator may set for its own shading code.
    uint32_t userWord = 0;

    // --- Particles --------------------------------------------------------------------------
    // Number of the hit particle in both fields (-1: no particle) and the position of the hit
    // along a streak (0 at its start, 1 at its far end).
    int32_t particleIndex[2] = {-1, -1};
    float hitParam = 0.0f;

    // Zeroes the leading fields (who was hit, up to and including the hit ID).
    void clearLeading() {
        primitive = nullptr;
        shadeData = nullptr;
        shadeInstance = nullptr;
        quilShadeData = nullptr;
        registration = 0;
        reserved = 0;
        hitID = 0;
    }
};

// The name primitives use for the surface data of one hit.
using HitInfo = IntersectionData;

}  // namespace QUtils
