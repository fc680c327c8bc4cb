// The renderer's global light manager: direct lighting of a shading point through a BRDF
// sampler, whether light samples are weighted against the BRDF's own sampling, and the light a
// matte surface receives. It is also the renderer-replacement interface: a settings plug-in may
// install its own manager in the sequence data with a renderer kind (QuilSequenceData::
// globalLightManager and rendererKind), and the core then calls its render and frame operations
// instead of rendering by itself. The object belongs to whoever installed it; the core borrows
// it. The stand-in's own lights are scripted (DefaultGlobalLightManager).
#pragma once

#include <vector>

#include "framework/plugin/PluginBase.h"
#include "qutils/Api.h"
#include "qutils/Types.h"

namespace QUtils {

class BRDFSampler;
class LightInterface;
class QuilContext;
class QuilRenderer;
class QuilSequenceData;

// Renderer kinds of an installed manager (QuilSequenceData::rendererKind; -1: none).
namespace RendererKinds {
constexpr int None = -1;
constexpr int ShRenderer = 0;
constexpr int ShExporter = 1;
constexpr int GIEngine = 2;
}  // namespace RendererKinds

class QUIL_API QuilGlobalLightManager : public Plugin {
public:
    // Render and frame hooks of a renderer replacement, in the order the core calls them:
    // beginRender, then per frame beginFrame, renderFrame, endFrame, then endRender. The
    // core's own manager does nothing in them.
    virtual void beginRender(QuilRenderer* renderer) {}
    virtual void endRender(QuilRenderer* renderer) {}
    virtual void beginFrame(QuilRenderer* renderer) {}
    virtual void endFrame(QuilRenderer* renderer) {}
    virtual void renderFrame(QuilRenderer* renderer) {}
    // A notice from the core with one argument that no manager of the system acts on.
    virtual void notify(void* data) {}

    // Direct light at the context through brdf: the sum of what its eval returns.
    virtual Color eval(QuilContext& sc, BRDFSampler& brdf) = 0;
    // Diffuse light arriving at the context's shading point: black unless a manager knows it.
    virtual Color getDiffuseLighting(QuilContext& sc) { return Color(); }
    // Non-zero when light samples carry multiple-importance weights at this context.
    virtual int weightsLightSamples(const QuilContext& sc) = 0;
    // The multiplier the core applies to the light of a shading point: white.
    virtual Color getLightMultiplier(const QuilContext& sc) { return Color(1.0f, 1.0f, 1.0f); }
    // The light a matte surface receives besides the direct lights (GI shadows), shadowed and
    // unshadowed: black unless a manager knows it.
    virtual void evalMatte(const QuilContext& sc, Color& shadowed, Color& unshadowed) const {
        shadowed = unshadowed = Color();
    }

    // The manager the sequence's materials use: the installed one, else the core's own (the
    // sequence's defaultLightManager); null for a null sequence or when there is neither.
    static QuilGlobalLightManager* find(QuilSequenceData* sequence);
};

// The photon light manager the core's own manager may offer (0xFFFF1001). Renderers that
// need it only ask whether it is there.
class PhotonLightManager : public PluginInterface {
public:
    static constexpr InterfaceID ID = 0xFFFF1001;
    InterfaceID getInterfaceID() const override { return ID; }
    PluginBase* getPlugin() override { return nullptr; }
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
    void evalMatte(const QuilContext& sc, Color& shadowed, Color& unshadowed) const override {
        shadowed = matteShadowed;
        unshadowed = matteUnshadowed;
    }

    // The diffuse (indirect) light of getDiffuseLighting: the scripted colour.
    Color getDiffuseLighting(QuilContext& sc) override { return diffuseLighting; }

    int misWeights = 0;
    Color diffuseLighting;
    Color matteShadowed, matteUnshadowed;

    // The scene's lights as the core's manager lists them (in the order added; borrowed), for
    // renderers that sample the lights themselves.
    void addSceneLight(LightInterface* light) { sceneLights.push_back(light); }
    virtual int getNumSceneLights() { return int(sceneLights.size()); }
    virtual LightInterface* getSceneLight(int index) {
        return index >= 0 && index < int(sceneLights.size()) ? sceneLights[index] : nullptr;
    }
    // Answers PhotonLightManager::ID with its photon light manager when offersPhotonManager is
    // set (0 by default); other IDs as every object does.
    PluginInterface* getInterface(InterfaceID id) override;
    int offersPhotonManager = 0;

private:
    ScriptedLight lights[maxLights] = {};
    int numLights = 0;
    std::vector<LightInterface*> sceneLights;
    PhotonLightManager photonManager;
};

// The manager of the context's renderer, or null.
QUIL_API QuilGlobalLightManager* getLightManager(const QuilContext& sc);

}  // namespace QUtils
