// The rectangle light's texture presampler: evaluates the light texture at the point (a, b) of
// the rectangle (a along X, b along Y, both in [0, 1]) as at a hit there, with the mapped UVW
// (1 - a, b, 0) that hits on the light's visible rectangle report, so that the texture is
// presampled at the coordinates it is later shaded with.
#pragma once

#include "lights/area/rectangle/TexSampler.h"
#include "qutils/MappedSurface.h"
#include "qutils/ShadeData.h"

namespace QUtils {

class RectTexSampler : public TexSampler, public QuilShadeData, public MappedSurface {
public:
    // frame: the rectangle's transform (unit X and Y columns, Z, position); u and v its half
    // sizes. The frame must outlive the sampler.
    RectTexSampler(const TraceTransform& frame, float u, float v) : frame(frame), halfU(u), halfV(v) {}

    // Only "EXT_MAPPED_SURFACE".
    PluginInterface* getInterface(InterfaceID id) override;

    // UVW (1 - a, b, 0) of the hit's (a, b); zero derivatives.
    Transform getUVWTransform(const QuilContext& rc, int channel) override;
    Vector getUVW(const QuilContext& rc, int channel) override;

protected:
    void evaluate(Color& out, QuilContext& sc, TextureInterface* texture, float a, float b) override;

private:
    const TraceTransform& frame;
    float halfU, halfV;
};

}  // namespace QUtils
