// The material services of the shading context in the stand-in core.
#include "qutils/MaterialServices.h"
#include "qutils/QuilContext.h"

namespace QUtils {

void QuilContext::flipNormal() {
    bumpedNormal = -bumpedNormal;
    geomNormal = -geomNormal;
    smoothNormal = -smoothNormal;
    normalFlipped = !normalFlipped;
}

QuilVolume* QuilContext::currentVolume(int skip) const {
    const int index = numVolumes - 1 - skip;
    if (skip < 0 || index < 0 || index >= maxVolumes) return nullptr;
    return volumes[index];
}

QuilContext* QuilContext::newSameContext() {
    QuilContext* same = newSpawnContext(0, Color(1.0f, 1.0f, 1.0f), rayFlags, spawnVector);
    same->setRay(rayOrigin, rayDir, raySpan, rayStart, rayEnd);
    return same;
}

Color QuilContext::traceUnitDir(const Vector& dir, double start, double end) {
    setRay(rayOrigin, dir, dir, start, end);
    return traceCurrentRay();
}

Color QuilContext::traceRay(const TracePoint& origin, const Vector& dir, double start, double end, uint32_t skip) {
    setRay(origin, normalize(dir), dir, start, end);
    skipTag = skip;
    return traceCurrentRay();
}

// The scripted part of traceCurrentRay: the answer goes into the traced context and the
// recorder sees the spawn.
Color answerTrace(QuilContext& ray) {
    if (ray.recorder) {
        SpawnRecord spawn;
        spawn.kind = ray.spawnKind;
        spawn.weight = ray.spawnWeight;
        spawn.flags = ray.rayFlags;
        spawn.direction = ray.rayDir;
        spawn.skipTag = ray.skipTag;
        spawn.start = ray.rayStart;
        spawn.end = ray.rayEnd;
        ray.recorder->traced(spawn);
    }
    if (!ray.traceScript) return Color();
    const TraceAnswer answer = ray.traceScript->trace(ray);
    ray.mtlResult.color = answer.color;
    ray.mtlResult.alpha = answer.alpha;
    ray.hitKind = answer.hitKind;
    ray.hitDistance = answer.distance;
    return answer.color;
}

}  // namespace QUtils
