// The rectangle light's texture: the parameters "rect_tex", "use_rect_tex", "tex_resolution"
// and "tex_adaptive", and the importance table built from them once per frame (the first
// prepare of a frame builds it under the lock; later callers find it built).
#pragma once

#include <atomic>

#include "lights/area/rectangle/BmpTree.h"
#include "platform/os/CriticalSection.h"

namespace QUtils {

class QuilParameterList;
class QuilRenderer;
class TexSampler;
class TextureInterface;

class RectLightTexture {
public:
    // Largest accepted "tex_resolution": a table of this size takes about 20 bytes a texel.
    static constexpr int maxResolution = 4096;

    RectLightTexture() = default;
    RectLightTexture(const RectLightTexture&) = delete;
    RectLightTexture& operator=(const RectLightTexture&) = delete;

    void bindParameters(QuilParameterList* params);

    // Builds the table once per frame through sampler (the texture is dropped when
    // "use_rect_tex" is off) and, when there is a texture, sets color to the average texel
    // value times multiplier in all three components.
    void prepare(QuilRenderer* renderer, Color& color, TexSampler& sampler, float multiplier);
    // The texture in use this frame, or null.
    TextureInterface* texture() const { return tex; }
    // Forgets the texture for this frame (a light that builds nothing).
    void dropTexture() { tex = nullptr; }

    // The next prepare builds the table again (render begin and frame end).
    void invalidate() { built.store(false, std::memory_order_release); }
    void freeTable() { table.freeMem(); }

    float sample(float a, float b, float& u, float& v, Color& color) const { return table.sample(a, b, u, v, color); }
    float lookup(float u, float v, Color& color) const { return table.lookup(u, v, color); }

private:
    int clampedResolution(QuilRenderer* renderer) const;

    BmpTree table;
    int resolution = 0;
    TextureInterface* tex = nullptr;
    int useTexture = 0;
    float adaptivity = 1.0f;
    float average = 0.0f;
    std::atomic<bool> built{false};
    os::CriticalSection buildLock{2000};
};

}  // namespace QUtils
