// Scripted random numbers, photon rays and tracing of the current ray in the stand-in core.
#include "qutils/PathSampling.h"
#include "qutils/QuilContext.h"
#include "qutils/Samplers.h"

namespace QUtils {

float QuilContext::getDMCValue() {
    if (!dmcValues || dmcCount <= 0)
        return pathRecord ? pathRecord->nextValue() : 0.5f;
    if (dmcNext < 0 || dmcNext >= dmcCount)
        dmcNext = 0;
    return dmcValues[dmcNext++];
}

void QuilContext::setRay(const TracePoint& origin, const Vector& dir, double time, double tmin, double tmax,
                         const Color& color) {
    setRay(origin, dir, dir, tmin, tmax);
    motionTime = time;
    rayColor = color;
}

Color answerTrace(QuilContext& ray);  // MaterialContext.cpp

Color QuilContext::traceCurrentRay() {
    shadowOpacity = occluder ? occluder->opacity(*this) : Color();
    return answerTrace(*this);
}

}  // namespace QUtils
