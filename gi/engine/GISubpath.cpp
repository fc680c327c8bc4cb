/*
 * Picks material layers, builds fallback bounces and tears subpaths down. While extendSubpath
 * grows a path, pickLayer chooses the leaf layer for a hit, and cosineFallbackDirection with
 * reflectDifferential sets up the next ray when no layer supplies one. releaseSubpath undoes the
 * vertices afterwards, as they hold BSDF samplers and contexts until then.
 */
#include "gi/engine/GISubpath.h"

#include <algorithm>
#include <cmath>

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
            // With layerWeight 0.25 and no transparency, through is 0.25 and the first layer takes
            // u in [0, 0.75); an opaque layer below it with layerWeight 0 gets [0.75, 1).
            share += std::max(0.0f, 1.0f - through[c]) * passed[c];
        }
        const float end = start + share / 3.0f;
        if (start <= u && u < end) {
            u = (u - start) / (end - start);
            Color innerWeight;
            float innerProbability;
            BRDFSampler* leaf = pickLayer(layer, u, sc, innerWeight, innerProbability);
            weight = passed * opacity * innerWeight;
            // This is the reciprocal of the chance: a share of 0.25 gives 4, and extendSubpath
            // multiplies by it.
            probability = innerProbability / (end - start);
            return leaf;
        }
        start = end;
        passed *= through;
    }
    // weight and probability are still 1 here, and extendSubpath turns to the cosine fallback.
    return nullptr;
}

Vector cosineFallbackDirection(const Vector& n, float r1, float r2, float& density) {
    // A tangent from a fixed, unremarkable vector; a second one where that is parallel to n.
    Vector a = cross(n, Vector(0.643782f, 0.98432f, 0.324632f));
    if (a.lengthSqr() < 1e-12f) a = cross(n, Vector(0.432902f, 0.43223f, 0.908953f));
    a = normalize(a);
    const Vector b = normalize(cross(n, a));
    const float phi = 6.2831855f * r2;
    const float sinTheta = std::sqrt(1.0f - r1), cosTheta = std::sqrt(r1);
    density = 2.0f * cosTheta;
    return a * (std::cos(phi) * sinTheta) + b * (std::sin(phi) * sinTheta) + n * cosTheta;
}

Vector reflectDifferential(const Vector& d, const Vector& incoming, const Vector& outgoing) {
    Vector h = outgoing - incoming;
    if (h.length() >= 1e-6f) h = normalize(h);
    return d - h * (2.0f * dot(d, h));
}

void releaseSubpath(GISubpath& path) {
    // extendSubpath fills the vertex at index length before counting it and can return early, so
    // one uncounted vertex may still hold resources.
    for (int i = std::min(path.length + 1, GISubpath::capacity) - 1; i >= 0; i--) {
        GIPathVertex& v = path.vertices[i];
        // deleteBSDF takes the hit context, so it has to run before that context is released
        // below.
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
