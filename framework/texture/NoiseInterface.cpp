/*
 * Counts the holders of one noise object per renderer: acquiring finds it in the renderer's
 * interface list or creates it, and releasing undoes one acquire.
 */
#include "framework/texture/NoiseInterface.h"

void NoiseInterface::destroy() { delete this; }

NoiseInterface* NoiseInterface::acquireShared(PluginBase* renderer) {
    PluginInterface* listed = PluginBase::getInterface(renderer, InterfaceIDs::CommonTextureNoise);
    if (listed) {
        NoiseInterface* noise = static_cast<NoiseInterface*>(listed);
        noise->refCount++;
        return noise;
    }
    if (!renderer) return nullptr;
    NoiseInterface* noise = new NoiseInterface();
    noise->refCount = 1;
    renderer->addInterface(noise, 0);
    return noise;
}

void NoiseInterface::releaseShared(PluginBase* renderer, NoiseInterface* noise) {
    if (!noise) return;
    if (noise->refCount-- == 1) {
        // Unlisted before it is destroyed, so a later lookup cannot return a freed object.
        if (renderer) renderer->removeInterface(noise);
        noise->destroy();
    }
}
