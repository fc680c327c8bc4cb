/*
 * Binds the texture parameters and, on the first prepare after an invalidation, builds the
 * importance table under a lock; later calls reuse the table and its average. Every prepare with a
 * texture overwrites the caller's colour.
 */
#include "lights/area/rectangle/RectLightTexture.h"

#include "lights/area/rectangle/TexSampler.h"
#include "qutils/Parameters.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilRenderer.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

void RectLightTexture::bindParameters(QuilParameterList* params) {
    params->setParamCache("rect_tex", &tex);
    params->setParamCache("use_rect_tex", &useTexture);
    params->setParamCache("tex_resolution", &resolution);
    params->setParamCache("tex_adaptive", &adaptivity);
}

int RectLightTexture::clampedResolution(QuilRenderer* renderer) const {
    if (resolution < 1)
        return 1;
    if (resolution <= maxResolution)
        return resolution;
    if (ProgressCallback* log = renderer->getSequenceData()->progress)
        log->printMessage("[RectangleLight] tex_resolution %d is above the maximum %d; %d is used.\n", resolution,
                          maxResolution, maxResolution);
    return maxResolution;
}

void RectLightTexture::prepare(QuilRenderer* renderer, Color& color, TexSampler& sampler, float multiplier) {
    if (!useTexture)
        tex = nullptr;
    if (!built.load(std::memory_order_acquire)) {
        os::SectionGuard guard(buildLock);
        // A caller that waited for the lock may find the table finished by another, so the flag is
        // checked again.
        if (!built.load(std::memory_order_relaxed)) {
            table.freeMem();
            average = 0.0f;
            // Without a texture nothing samples or looks up the table.
            if (tex) {
                QuilSequenceData* sequence = renderer->getSequenceData();
                sampler.setup(tex, renderer);
                const int size = clampedResolution(renderer);
                average = table.build(&sampler, size, size, adaptivity, sequence->threadManager, sequence->threadCount,
                                      sequence->progress);
            }
            // Set last: the release pairs with the acquire above, so a caller that skips the lock
            // sees the complete table and average.
            built.store(true, std::memory_order_release);
        }
    }
    // Outside the build because each caller passes its own colour; multiplier 2 and average 0.3
    // give 0.6.
    if (tex) {
        const float a = multiplier * average;
        color = Color(a, a, a);
    }
}

}  // namespace QUtils
