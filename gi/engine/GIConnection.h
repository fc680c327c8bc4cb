// The connection step of a bidirectional path sample: every camera vertex joined with every
// light vertex, each join weighted against the other strategies of its path. Joins that reach
// the camera itself (light tracing) land on the pixel where the camera sees the light vertex,
// through the worker's splat buffer.
#pragma once

#include "gi/engine/GIPathVertex.h"

namespace QUtils {

class QuilCamera;
class QuilFrameData;
class SplatBuffer;

// What the connections read of the frame.
struct GIConnectionSetup {
    const QuilFrameData& frame;
    QuilCamera* camera;  // the sequence's camera sampler; null: nothing reaches the camera
    int numLights;       // lights in the renderer's table
    int maxDepth;
    // Light-tracing contributions are splatted times this (a pixel sample that averages several
    // camera subpaths over one light subpath splats each of their shares).
    float splatScale = 1.0f;
};

// Colours and weights of the joins: row i is camera vertex i, column j light vertex j. Cleared
// by every connection step.
struct GIConnectionMatrices {
    static constexpr int size = GISubpath::capacity + 1;
    Color colour[size][size];
    double weight[size][size];
    void clear();
};

// The pixel sample's colour. Light-tracing joins go to splats (when given) instead.
Color connectSubpaths(const GIConnectionSetup& setup, GISubpath& camera, GISubpath& light, LightInterface* emitter,
                      SplatBuffer* splats, GIConnectionMatrices& matrices);

// Adds colour c of a light vertex (its context's hit point and normal) to the pixel where the
// camera sees it, scaled by the camera's image-plane density toward the point. Points behind
// the camera, facing away from it, outside the frame's region or without an image position
// are dropped.
void splatToCamera(const GIConnectionSetup& setup, QuilContext& lightVertex, const Color& c, SplatBuffer& splats);

}  // namespace QUtils
