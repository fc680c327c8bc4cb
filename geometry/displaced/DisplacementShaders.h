// Shaders that a displaced mesh runs on a render thread's context after the mesh has set the
// context up at an undisplaced face point (MeshInfo::shadePoint). Both live on the stack of
// one query.
#pragma once

#include "geometry/displaced/DisplacementSettings.h"
#include "qutils/MeshShader.h"

class PluginBase;

namespace QUtils {

// Pixel footprint at the context's hit: hit distance x field of view / image width, from the
// context's frame data (0 without one).
float pixelFootprint(const QuilContext& rc);

// The local displacement the texture asks for: (2r - 1, 2g - 1, b) x amount in vector mode,
// (0, 0, intensity x amount) otherwise, (0, 0, value x amount) for a float texture.
class DisplacementMeshShader : public MeshShader {
public:
    // shadeInstance (may be null) becomes the context's shade instance while the texture runs,
    // so that textures placed in object space find the hit's transforms.
    explicit DisplacementMeshShader(const DisplacementSettings* settings, PluginBase* shadeInstance = nullptr)
        : settings(settings), shadeInstance(shadeInstance) {}
    void shade(QuilContext& rc) override;

    const DisplacementSettings* settings;
    Vector result;

private:
    PluginBase* shadeInstance;
};

// The shading normal of a displaced hit: the context's normal bumped by the displacement
// texture through the core's automatic bump, keeping the normal's length.
class DisplacementNormalShader : public MeshShader {
public:
    DisplacementNormalShader(const DisplacementSettings* settings, int moving, int sampleIndex, float time)
        : settings(settings), moving(moving), sampleIndex(sampleIndex), time(time) {}
    void shade(QuilContext& rc) override;

    const DisplacementSettings* settings;
    Vector result;
    // Kept for the caller; shade does not read them.
    int moving;
    int sampleIndex;
    float time;
};

}  // namespace QUtils
