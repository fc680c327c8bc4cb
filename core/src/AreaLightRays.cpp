// Ray services that area lights use: traces that skip a surface, and the evaluation of a ray
// beyond the light it hit.
#include "qutils/MaterialServices.h"
#include "qutils/QuilContext.h"

namespace QUtils {

Color QuilContext::traceUnitRay(const TracePoint& origin, const Vector& span, double start, double end,
                                uint32_t skip) {
    setRay(origin, normalize(span), span, start, end);
    skipTag = skip;
    return traceCurrentRay();
}

Color QuilContext::evalBeyondLight() {
    const TraceAnswer answer = traceScript ? traceScript->trace(*this) : TraceAnswer();
    mtlResult.color = answer.color;
    mtlResult.alpha = answer.alpha;
    mtlResult.transparency = mtlResult.alphaTransparency = Color();
    return answer.color;
}

}  // namespace QUtils
