// MtlMayaRamp: a material whose colour, transparency, incandescence, specular colour,
// environment colour, specular roll-off and reflectivity are ramps indexed by the facing angle,
// the light angle or the light's brightness. It hands the core a pooled MayaRampBRDF per hit and
// shades hits itself, replacing invalid colours.
#pragma once

#include "framework/plugin/ObjectPool.h"
#include "framework/plugin/QuilPlugin.h"
#include "framework/plugin/WarnOnce.h"
#include "materials/brdfs/ramp/MayaRampBRDF.h"

namespace QUtils {

class TextureInterface;
class TextureFloatInterface;

class MtlRampPlugin : public QuilMaterial {
public:
    explicit MtlRampPlugin(QuilPluginDesc* desc);
    ~MtlRampPlugin() override;

    void renderBegin(QuilRenderer* renderer) override;
    void renderEnd(QuilRenderer* renderer) override;
    void frameBegin(QuilRenderer* renderer) override;

    int shade(QuilContext& sc) override;
    // Null before render begin or for a thread without a pool.
    BSDFSampler* newBSDF(QuilContext& sc, int flags) override;
    void deleteBSDF(QuilContext& sc, BSDFSampler* bsdf) override;

    // Rebuild one ramp from the plug-in's three parallel lists at time t.
    void readColorRamp(ColorRamp& ramp, const char* positions, const char* colors, const char* interpolations,
                       double t);
    void readFloatRamp(FloatRamp& ramp, const char* positions, const char* values, const char* interpolations,
                       double t);

    typedef PoolElement<MayaRampBRDF> PooledSampler;

private:
    // Replaces each component that is not finite or is negative by 0, reporting the first such
    // colour of the frame.
    void checkResultColor(QuilContext& sc);

    MayaRampSet ramps;
    int colorInput = 0;
    int reflectionLimit = 0;
    int refractions = 0;
    float ior = 1.55f;
    int refractionLimit = -1;
    PluginBase* volume = nullptr;
    VolumetricInterface* volumeInterface = nullptr;
    PluginBase* bumpBRDF = nullptr;
    TextureInterface* ambientTex = nullptr;
    TextureFloatInterface* eccentricityTex = nullptr;
    TextureFloatInterface* specularityTex = nullptr;
    TextureFloatInterface* diffuseTex = nullptr;
    TextureFloatInterface* fscatterTex = nullptr;
    ObjectPoolArray<PooledSampler> pools;
    // Render threads share it: the first through shows the frame's message.
    WarnOnce overbrightWarned;
};

}  // namespace QUtils
