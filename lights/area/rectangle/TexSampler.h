// A texture evaluated at points of a light's surface while an importance table is built: one
// shading context per render thread, taken from the renderer and given back when the sampler
// goes away, so that the build's workers evaluate the texture side by side.
#pragma once

#include "lights/area/rectangle/BmpTree.h"

namespace QUtils {

class QuilContext;
class QuilRenderer;
class TextureInterface;

class TexSampler : public BmpSampler {
public:
    TexSampler() = default;
    ~TexSampler() override;
    TexSampler(const TexSampler&) = delete;
    TexSampler& operator=(const TexSampler&) = delete;

    // The texture to sample (null: black) and one shading context per render thread of the
    // renderer; contexts of an earlier set-up are given back first.
    void setup(TextureInterface* texture, QuilRenderer* renderer);

    // The worker's context and the texture go to evaluate; a worker without a context gives
    // black.
    void sample(Color& out, float u, float v, int unused1, int unused2, int thread) override;

protected:
    // The texture's colour at (a, b) of the surface, evaluated in the worker's context.
    virtual void evaluate(Color& out, QuilContext& sc, TextureInterface* texture, float a, float b) = 0;

private:
    void releaseContexts();

    TextureInterface* texture = nullptr;
    int numContexts = 0;
    QuilContext** contexts = nullptr;
    QuilRenderer* owner = nullptr;
};

}  // namespace QUtils
