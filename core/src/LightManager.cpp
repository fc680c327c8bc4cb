// The stand-in's global light manager over scripted lights.
#include "qutils/LightManager.h"

#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/Samplers.h"

namespace QUtils {

// Finds the light manager of a render and evaluates a fixed-capacity list of scripted lights
// against a BRDF. A manager set in the sequence data wins over the default one, and without a
// sequence the result is null.
QuilGlobalLightManager* QuilGlobalLightManager::find(QuilSequenceData* sequence) {
    if (!sequence) return nullptr;
    return sequence->globalLightManager ? sequence->globalLightManager : sequence->defaultLightManager;
}

int DefaultGlobalLightManager::addLight(const ScriptedLight& light) {
    if (numLights >= maxLights) return 0;
    lights[numLights++] = light;
    return 1;
}

Color DefaultGlobalLightManager::eval(QuilContext& sc, BRDFSampler& brdf) {
    Color sum;
    for (int i = 0; i < numLights; ++i) {
        const ScriptedLight& light = lights[i];
        // These are copies because eval takes both colours by reference and may change them; the
        // stored light must stay the same for the next shading point.
        Color shaded = light.color, raw = light.rawColor;
        sum += brdf.eval(sc, light.direction, shaded, raw, light.probability, light.flags);
        brdf.multiplyLight(1.0f);
        // Closes light i, so it has to follow that light's eval and multiplyLight.
        brdf.lightFinished(i);
    }
    return sum;
}

PluginInterface* DefaultGlobalLightManager::getInterface(InterfaceID id) {
    if (id == PhotonLightManager::ID && offersPhotonManager) return &photonManager;
    return QuilGlobalLightManager::getInterface(id);
}

QuilGlobalLightManager* getLightManager(const QuilContext& sc) {
    return sc.renderer ? QuilGlobalLightManager::find(sc.renderer->getSequenceData()) : nullptr;
}

}  // namespace QUtils
