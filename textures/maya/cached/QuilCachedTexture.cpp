/*
 * Answers colour requests from the cache, with computeColor as the fallback it calls, and prepares
 * the cache at every frame begin.
 */
#include "textures/maya/cached/QuilCachedTexture.h"

namespace QUtils {

AColor QuilCachedTexture::getTexColor(QuilContext& rc) {
    return cache.getOrCompute(rc, [&] { return computeColor(rc); });
}

void QuilCachedTexture::frameBegin(QuilRenderer* renderer) {
    QuilPluginInterface::frameBegin(renderer);
    cache.prepare(renderer);
}

}  // namespace QUtils
