/*
 * Traces a ray that left the scene through a separate ray server and blends what it hits over the
 * background map. The record sets up the server when constructed; geometry must be in it before
 * the last expected objectReported, which triggers the build. intersectEnvironment then runs the
 * ray with a callback that shades every hit in a child context and accumulates colour and
 * transparency. Whatever transparency remains weights the background, and the sum goes to the
 * caller's context. reset empties the server and restarts the count for the next frame.
 */
#include "settings/environment/EnvironmentGeometry.h"

#include <algorithm>

#include "qutils/EnvironmentRecords.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

namespace {

float mean(const Color& c) { return float((double(c.r) + c.g + c.b) / 3.0); }

// The environment ray: the context's ray from its origin over [1e-6, 1e18], both sides.
RayServerRay environmentRay(const QuilContext& context, const QuilContext& child) {
    RayServerRay ray;
    ray.origin = context.rayOrigin;
    ray.dir = context.rayDir;
    for (int k = 0; k < 3; ++k) {
        const double d = ray.dir[k];
        // Clamping keeps the reciprocal finite: a component of 0 gives 1e18 in place of infinity,
        // while 0.5 gives 2.
        ray.invDir[k] = std::max(-1e18, std::min(1e18, 1.0 / d));
        ray.dirNegative[k] = d < 0.0 ? 1 : 0;
    }
    // The float constants are widened here just as in the child's setRay call, so both rays have
    // identical bounds.
    ray.tmin = double(1e-6f);
    ray.tmax = double(1e18f);
    ray.segmentStart = ray.tmin;
    ray.segmentEnd = ray.tmax;
    ray.time = float(context.motionTime);
    ray.flags = cullNone;
    ray.skipID = child.skipTag;
    return ray;
}

}  // namespace

// The background map is looked up once, here, so one added to the sequence later is not seen.
// Without a sequence the build gets zero threads and no manager.
SquenceDataEnvironmentGeometryImpl::SquenceDataEnvironmentGeometryImpl(int expected, QuilSequenceData* sequence)
    : server(newDefaultRayServer()),
      expected(expected),
      threadCount(sequence ? sequence->threadCount : 0),
      threadManager(sequence ? sequence->threadManager : nullptr),
      background(static_cast<BackgroundMap*>(PluginBase::getInterface(sequence, BackgroundMap::ID))),
      sequence(sequence) {
    RayServerParams params;
    params.maxLevels = 60;
    params.faceLevelCoef = 2.0f;
    params.minLeafSize = 0.0f;
    params.splitMode = 0;
    if (server) server->setParams(params);
}

SquenceDataEnvironmentGeometryImpl::~SquenceDataEnvironmentGeometryImpl() {
    reset();
    releaseRayServer(server);
}

void SquenceDataEnvironmentGeometryImpl::reset() {
    reported = 0;
    if (!server) return;
    server->freeGeometry();
    server->freeAll();
}

void SquenceDataEnvironmentGeometryImpl::objectReported() {
    // Equality makes the build run once per count: with 3 expected, the third report builds and a
    // fourth does nothing until reset.
    if (++reported == expected && server) server->build(threadCount, nullptr, nullptr, threadManager);
}

void SquenceDataEnvironmentGeometryImpl::intersectEnvironment(QuilContext& context) {
    // Hits are shaded in a child so that the caller's context keeps its own ray; the child is
    // released at the end.
    QuilContext* child = context.newSameContext();
    child->setRay(context.rayOrigin, context.rayDir, context.rayDir, double(1e-6f), double(1e18f));
    child->mtlResult = QuilContext::MaterialResult();
    child->mtlResult.transparency = child->mtlResult.alphaTransparency = Color(1.0f, 1.0f, 1.0f);
    child->hitVolume = nullptr;
    child->numVolumes = 0;

    RayServerRay ray = environmentRay(context, *child);
    EnvironmentIntersectCallback callback(*child, sequence);
    if (server) server->intersectAll(ray, context.threadIndex, &callback, 0.0);
    // Comes after the trace, when the transparency is final: one hit with transparency 0.25 lets a
    // quarter of the background through, an opaque one none.
    if (background) callback.color += background->evaluate(*child) * callback.transparency;

    // Just the colour carries the result. Alpha stays black and both transparencies white, so the
    // environment does not count as coverage.
    context.mtlResult.color = callback.color;
    context.mtlResult.transparency = Color(1.0f, 1.0f, 1.0f);
    context.mtlResult.alpha = Color();
    context.mtlResult.alphaTransparency = Color(1.0f, 1.0f, 1.0f);
    context.releaseContext(child);
}

EnvironmentIntersectCallback::EnvironmentIntersectCallback(QuilContext& child, QuilSequenceData* sequence)
    : child(child) {
    const QuilSequenceData::Options defaults;
    const QuilSequenceData::Options& options = sequence ? sequence->options : defaults;
    cutoff = options.mtlTranspCutoff;
    maxLevels = options.mtlTranspMaxLevels;
}

// Returns 1 to go on to the next hit and 0 to stop. The blending holds only if hits arrive nearest
// first.
int EnvironmentIntersectCallback::onIntersection(RayServerRay& ray, int result, int) {
    data = IntersectionData();
    if (result && ray.hitPrimitive)
        static_cast<GeometryGenerator*>(const_cast<void*>(ray.hitPrimitive))->setupHit(ray, data);
    child.setRayResult(data, result);
    child.mtlResult = QuilContext::MaterialResult();
    child.mtlResult.transparency = child.mtlResult.alphaTransparency = Color(1.0f, 1.0f, 1.0f);
    child.shadeHit();

    const QuilContext::MaterialResult& hit = child.mtlResult;
    // Colour is weighted by the transparency in front of this hit, so it must be added before
    // transparency is updated. Two hits of transparency 0.5 contribute c1 + 0.5 * c2 and leave
    // 0.25 for what lies behind.
    color += hit.color * transparency;
    transparency = transparency * hit.transparency;
    alpha += hit.alpha * alphaTransparency;
    alphaTransparency = alphaTransparency * hit.alphaTransparency;
    child.rayStart = ray.hitDistance;

    // Colour and alpha are judged apart: a surface opaque in colour but still clear in alpha lets
    // the ray go on, because alpha would otherwise be cut short.
    const bool seeThrough = mean(transparency) > cutoff || mean(alphaTransparency) > cutoff;
    return seeThrough && child.rayDepth < maxLevels && (child.rayFlags & QuilContext::RAY_CONTINUE) ? 1 : 0;
}

}  // namespace QUtils
