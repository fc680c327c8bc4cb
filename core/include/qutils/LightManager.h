// The renderer's global light manager as materials see it: direct lighting of a shading point
// through a BRDF sampler, whether light samples are weighted against the BRDF's own sampling,
// and the light a matte surface receives. Published in the sequence data under the stand-in
// core's own record ID; the stand-in's lights are scripted.
#pragma once

#include "framework/plugin/PluginBase.h"
#include "qutils/Api.h"
#include "qutils/Types.h"

namespace QUtils {

class BRDFSampler;
class QuilContext;
class QuilSequenceData;

class QUIL_API QuilGlobalLightManager : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2026121304;  // the stand-in core's own record ID

    InterfaceID getInterfaceID() const override { return ID; }
    PluginBase* getPlugin() override { return nullptr; }

    // Direct light at the context through brdf: the sum of what its eval returns.
    virtual Color eval(QuilContext& sc, BRDFSampler& brdf) = 0;
    // Non-zero when light samples carry multiple-importance weights at this context.
    virtual int weightsLightSamples(const QuilContext& sc) = 0;

    static QuilGlobalLightManager* find(QuilSequenceData* sequence);
};

// The stand-in's manager. eval runs each scripted light in order: brdf.eval with the light's
// direction, colours, density and flags, then brdf.multiplyLight(1) (one sample per light)
// and brdf.lightFinished(light index); it returns the sum of the evals.
class QUIL_API DefaultGlobalLightManager : public QuilGlobalLightManager {
public:
    struct ScriptedLight {
        Vector direction;   // unit, toward the light
        Color color;        // shadowed light
        Color rawColor;     // unshadowed light
        float probability;  // sample density (1e18: an emitter without extent)
        int flags;          // eval's flags: 1 diffuse, 2 specular
    };
    static constexpr int maxLights = 8;

    // 0 when the script is full.
    int addLight(const ScriptedLight& light);
    int getNumLights() const { return numLights; }

    Color eval(QuilContext& sc, BRDFSampler& brdf) override;
    int weightsLightSamples(const QuilContext& sc) override { return misWeights; }
    // The light a matte surface receives, shadowed and unshadowed: the two scripted colours.
    void evalMatte(const QuilContext& sc, Color& shadowed, Color& unshadowed) const {
        shadowed = matteShadowed;
        unshadowed = matteUnshadowed;
    }

    int misWeights = 0;
    Color matteShadowed, matteUnshadowed;

private:
    ScriptedLight lights[maxLights] = {};
    int numLights = 0;
};

// The manager of the context's renderer, or null.
QUIL_API QuilGlobalLightManager* getLightManager(const QuilContext& sc);

}  // namespace QUtils
