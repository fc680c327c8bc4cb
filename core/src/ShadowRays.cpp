// Spawned contexts and shadow rays of the stand-in core.
#include "qutils/QuilContext.h"
#include "qutils/Samplers.h"

namespace QUtils {

int QuilContext::nextRaySerial() {
    thread_local int last = 0;
    last = last == 0x7fffffff ? 1 : last + 1;
    return last;
}

QuilContext* QuilContext::newSpawnContext(int kind, const Color& weight, int value, const Vector& spawnVec) {
    QuilContext* spawned = new QuilContext(*this);
    spawned->parent = this;
    spawned->raySerial = nextRaySerial();
    spawned->spawnKind = kind;
    spawned->spawnWeight = weight;
    spawned->spawnValue = value;
    spawned->spawnVector = spawnVec;
    spawned->rayOrigin = TracePoint();
    spawned->rayDir = spawned->raySpan = Vector();
    spawned->rayStart = spawned->rayEnd = 0.0;
    spawned->shadowOpacity = Color();
    spawned->samplingValues[0] = spawned->samplingValues[1] = 0.0f;
    spawned->fragments = nullptr;
    return spawned;
}

void QuilContext::releaseContext(QuilContext* spawned) {
    if (spawned == this) {
        clear();
        return;
    }
    delete spawned;
}

void QuilContext::setRay(const TracePoint& origin, const Vector& dir, const Vector& span, double start,
                         double end) {
    rayOrigin = origin;
    rayDir = dir;
    raySpan = span;
    rayStart = start;
    rayEnd = end;
}

void QuilContext::traceUnitRay(const TracePoint& origin, const Vector& span, double start, double end) {
    setRay(origin, normalize(span), span, start, end);
    shadowOpacity = occluder ? occluder->opacity(*this) : Color();
}

}  // namespace QUtils
