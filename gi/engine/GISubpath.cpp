#include "gi/engine/GISubpath.h"

#include <algorithm>

#include "framework/plugin/QuilPlugin.h"
#include "qutils/QuilContext.h"
#include "qutils/Samplers.h"

namespace QUtils {

BRDFSampler* pickLayer(BRDFSampler* brdf, float& u, const QuilContext& sc, Color& weight, float& probability) {
    weight = Color(1.0f, 1.0f, 1.0f);
    probability = 1.0f;
    if (!brdf || brdf->getNumSubBRDFs() == 0) return brdf;
    Color passed(1.0f, 1.0f, 1.0f);  // light that reaches the current layer
    float start = 0.0f;
    const int layers = brdf->getNumSubBRDFs();
    for (int i = 0; i < layers; i++) {
        Color layerWeight(1.0f, 1.0f, 1.0f);
        BRDFSampler* layer = brdf->getSubBRDF(i, layerWeight);
        if (!layer) continue;
        const Color transparency = layer->getTransparency(sc);
        Color opacity, through;
        float share = 0.0f;
        for (int c = 0; c < 3; c++) {
            opacity[c] = std::max(0.0f, 1.0f - layerWeight[c]);
            through[c] = opacity[c] * transparency[c] + layerWeight[c];
            share += std::max(0.0f, 1.0f - through[c]) * passed[c];
        }
        const float end = start + share / 3.0f;
        if (start <= u && u < end) {
            u = (u - start) / (end - start);
            Color innerWeight;
            float innerProbability;
            BRDFSampler* leaf = pickLayer(layer, u, sc, innerWeight, innerProbability);
            weight = passed * opacity * innerWeight;
            probability = innerProbability / (end - start);
            return leaf;
        }
        start = end;
        passed *= through;
    }
    return nullptr;
}

void releaseSubpath(GISubpath& path) {
    for (int i = std::min(path.length + 1, GISubpath::capacity) - 1; i >= 0; i--) {
        GIPathVertex& v = path.vertices[i];
        if (v.bsdf && v.bsdfSampler && v.hitContext) v.bsdf->deleteBSDF(*v.hitContext, v.bsdfSampler);
        v.bsdf = nullptr;
        v.bsdfSampler = nullptr;
        v.hitContext = nullptr;
        v.chosenBRDF = nullptr;
        v.materialBRDF = nullptr;
        v.nextEventLight = nullptr;
        // Owned contexts are spawned; any other context gives them back to the thread's stack.
        if (v.ownedContext && v.ownedContext->parent) v.ownedContext->parent->releaseContext(v.ownedContext);
        v.ownedContext = nullptr;
    }
}

}  // namespace QUtils
