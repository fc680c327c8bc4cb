#include "textures/maya/cached/QuilCachedTexture.h"

namespace QUtils {

AColor QuilCachedTexture::getTexColor(QuilContext& rc) {
    const bool cached = cache.usableFor(rc);
    if (cached) {
        if (const AColor* hit = cache.find(rc)) return *hit;
    }
    const AColor c = computeColor(rc);
    if (cached) cache.store(rc, c);
    return c;
}

void QuilCachedTexture::frameBegin(QuilRenderer* renderer) {
    QuilPluginInterface::frameBegin(renderer);
    cache.prepare(renderer);
}

}  // namespace QUtils
