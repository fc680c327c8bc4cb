// The GI renderer's per-pixel image store for one frame: the sums of each pixel's own samples
// (camera sums) and of the light-path contributions splatted onto it (light sums), and the
// number of pixel samples taken over the whole image. A pixel's value is the average of its
// own samples plus its share of all splats so far, so the image converges while it shows.
//
// While the workers run, the renderer's accumulation lock guards every change and every read of
// the sums; only the per-pixel sample count is also read without it (atomically), to number the
// next sample.
#pragma once

#include <cstdint>
#include <memory>

#include "qutils/Types.h"

namespace QUtils {

class QuilFrameData;

struct GILightSum {
    float r, g, b, weight;
};

struct GICameraSum {
    float r, g, b;
    int count;
};

class GIImageStore {
public:
    // A store for the frame's region; null when the region has more pixels than an int counts
    // or no memory can be had. A region without pixels gives an empty store.
    static std::unique_ptr<GIImageStore> create(const QuilFrameData& frame);

    int width() const { return w; }
    int height() const { return h; }
    int pixelCount() const { return w * h; }
    // W^2 * 2pi / (2 tan(fov / 2))^2 from the frame's horizontal field of view (0 for a field
    // of view that makes it infinite or undefined).
    float splatScale() const { return scale; }

    // The rest need the accumulation lock, except sampleCount.
    // Adds one sample of pixel i and answers the pixel's new value.
    Color addCameraSample(int i, const Color& c);
    // light[i] * (scale / samples taken) + the average of the pixel's own samples.
    Color pixelValue(int i) const;
    // Adds a splat at image position (x, y): the pixel under it, relative to the region's
    // origin; positions outside the region, and positions that are not finite, are dropped.
    void addSplat(float x, float y, const Color& c, float weight);
    uint64_t samplesTaken() const { return samples; }
    const GILightSum& lightSum(int i) const { return light[i]; }
    const GICameraSum& cameraSum(int i) const { return camera[i]; }

    // The samples pixel i has received; may be read without the lock.
    int sampleCount(int i) const { return __atomic_load_n(&camera[i].count, __ATOMIC_RELAXED); }

private:
    GIImageStore(int width, int height, int x0, int y0, float scale);

    int w, h;
    int x0, y0;  // the region's origin in the image
    float scale;
    uint64_t samples = 0;
    std::unique_ptr<GILightSum[]> light;
    std::unique_ptr<GICameraSum[]> camera;
};

}  // namespace QUtils
