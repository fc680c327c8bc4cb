// Multiple-importance weights of the bidirectional path sampler. A full path of n vertices can
// be made by several strategies: s camera vertices joined with t = n - s light vertices. Each
// strategy's contribution is weighted by the power heuristic (exponent 2) over the densities
// with which every strategy would have made the same path.
#pragma once

#include "gi/engine/GIPathVertex.h"

namespace QUtils {

class QuilCamera;
class QuilFrameData;

// Density with which a subpath's origin makes a first edge toward point q (the edge leaves the
// origin along direction with the given cosine there).
class OriginSampler {
public:
    virtual ~OriginSampler() = default;
    virtual float density(QuilContext* startContext, const Vector& direction, float cosine, const Vector& q) = 0;
};

// The camera's density per projected solid angle of seeing q through one pixel of the image
// (0 without a camera).
class CameraOrigin : public OriginSampler {
public:
    CameraOrigin(QuilCamera* camera, const QuilFrameData& frame) : camera(camera), frame(frame) {}
    float density(QuilContext* startContext, const Vector& direction, float cosine, const Vector& q) override;

private:
    QuilCamera* camera;
    const QuilFrameData& frame;
};

// The emitting light's density toward q, per projected solid angle.
class LightOrigin : public OriginSampler {
public:
    explicit LightOrigin(LightInterface* light) : light(light) {}
    float density(QuilContext* startContext, const Vector& direction, float cosine, const Vector& q) override;

private:
    LightInterface* light;
};

// Vertices a path of the two subpaths can have, and so the size of a density array.
constexpr int GI_MAX_PATH_VERTICES = 2 * (GISubpath::capacity + 1);

// Kinds of strategy a weight is asked for.
enum GIStrategyKind : int {
    GI_STRATEGY_CONNECTION = 0,  // a camera vertex joined with a light vertex
    GI_STRATEGY_EMITTER_HIT = 1, // the camera subpath hit an emitter
    GI_STRATEGY_NEXT_EVENT = 2   // the direct-light estimate at a camera vertex
};

// Densities of the path X0 ... X(nX-1), Y(nY-1) ... Y0 made from X's origin: out[i] is the
// density of its first i + 1 vertices (area measure). out holds nX + nY values.
void pathDensities(const GISubpath& X, const GISubpath& Y, int nX, int nY, OriginSampler& origin, double* out);

// Weight of the strategy that makes a path from s camera vertices and t light vertices, among
// all strategies of at most maxDepth + 1 vertices. The light subpath's first vertex is changed
// during the call and restored. cameraOrigin is the camera's origin density.
double strategyWeight(const GISubpath& camera, GISubpath& light, int s, int t, int maxDepth, int kind,
                      LightInterface* emitter, OriginSampler& cameraOrigin);

}  // namespace QUtils
