// The image-filter kernel: the weight the core gives an image sample by its offset from the
// pixel it contributes to. A filter plug-in owns its kernel and places it in the sequence data's
// imageFilter field at sequence set-up; the core (and the box camera sampler) only read it, from
// any render thread, while the plug-in lives.
#pragma once

namespace QUtils {

class ImageFilter {
public:
    explicit ImageFilter(float radius) : radius(radius) {}
    virtual ~ImageFilter() = default;

    // Pixels from the centre beyond which the kernel's support ends.
    virtual float getRadius() { return radius; }
    // Weight of a sample at offset (x, y) in pixels; weights need not sum to 1.
    virtual float getWeight(double x, double y) = 0;

    // Set by the owner at sequence set-up, before any render thread reads it.
    float radius;
};

}  // namespace QUtils
