/*
 * Asks the renderer for its thread count; no renderer gives 0.
 */
#include "framework/plugin/ShadeCache.h"

#include "qutils/QuilRenderer.h"

namespace QUtils {

int renderThreadCount(QuilRenderer* renderer) {
    return renderer ? renderer->getNumRenderThreads() : 0;
}

}  // namespace QUtils
