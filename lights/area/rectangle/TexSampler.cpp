/*
 * Gives each render thread its own shading context while a table is built. setup() borrows the
 * contexts from the renderer, sample() picks one by thread number, and releaseContexts() returns
 * them to the renderer that made them.
 */
#include "lights/area/rectangle/TexSampler.h"

#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

TexSampler::~TexSampler() { releaseContexts(); }

void TexSampler::releaseContexts() {
    for (int i = 0; i < numContexts; ++i)
        owner->releaseShadeContext(contexts[i]);
    delete[] contexts;
    contexts = nullptr;
    numContexts = 0;
    owner = nullptr;
}

void TexSampler::setup(TextureInterface* tex, QuilRenderer* renderer) {
    // Must run before owner changes, since the old contexts belong to the old renderer.
    releaseContexts();
    texture = tex;
    const int n = renderer ? renderer->getNumRenderThreads() : 0;
    if (n < 1)
        return;
    contexts = new QuilContext*[n]();  // the library's allocation: a failure reports and throws
    owner = renderer;
    numContexts = n;
    for (int i = 0; i < n; ++i)
        contexts[i] = renderer->newShadeContext(i);
}

void TexSampler::sample(Color& out, float u, float v, int, int, int thread) {
    // Without a renderer numContexts is 0, so every thread number falls through to black.
    QuilContext* sc = (thread >= 0 && thread < numContexts) ? contexts[thread] : nullptr;
    if (!sc) {
        out = Color();
        return;
    }
    evaluate(out, *sc, texture, u, v);
}

}  // namespace QUtils
