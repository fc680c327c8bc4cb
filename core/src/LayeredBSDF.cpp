// The core's layered BSDF.
#include "qutils/LayeredBSDF.h"

#include "qutils/QuilContext.h"

namespace QUtils {

// Presents a stack of BSDF layers as a single BRDF by forwarding calls to the sampler of each
// layer and combining the answers. Order matters: setNumBSDFs clears the slots, setBSDF fills
// them, and getBRDF picks the samplers for one side, which the lighting, tracing and illumination
// calls then use. Lower indexes lie in front, so traced colour and self-illumination are dimmed by
// the layers before them. The context given at setup is kept by pointer and must outlive later
// getSubBRDF calls.
void LayeredBSDF::setNumBSDFs(const QuilContext& sc, int n, int) {
    context = &sc;
    numBSDFs = n < 0 ? 0 : (n > maxBSDFs ? maxBSDFs : n);
    for (int i = 0; i < maxBSDFs; ++i) {
        layers[i] = nullptr;
        selected[i] = nullptr;
        weights[i] = Color();
    }
}

void LayeredBSDF::setBSDF(int index, BSDFSampler* bsdf, const Color& weight, int) {
    if (index < 0 || index >= numBSDFs) return;
    layers[index] = bsdf;
    // Drops the sampler picked from the previous layer; the slot takes no part in shading until
    // getBRDF runs again.
    selected[index] = nullptr;
    weights[index] = weight;
}

BRDFSampler* LayeredBSDF::getBRDF(int side) {
    bool any = false;
    for (int i = 0; i < numBSDFs; ++i) {
        // The loop does not stop at the first sampler found, because every slot must be refreshed
        // for the new side.
        selected[i] = layers[i] ? layers[i]->getBRDF(side) : nullptr;
        any = any || selected[i];
    }
    return any ? static_cast<BRDFSampler*>(this) : nullptr;
}

QuilVolume* LayeredBSDF::getVolume(const QuilContext& sc) {
    for (int i = 0; i < numBSDFs; ++i)
        if (QuilVolume* volume = layers[i] ? layers[i]->getVolume(sc) : nullptr) return volume;
    return nullptr;
}

// Multiplies the transparencies of the layers in front: with 0.5 and 0.4 there, layer 2 receives
// 0.2. Layer 0 receives white, and empty slots dim nothing.
Color LayeredBSDF::passedTo(int index, const QuilContext& sc) {
    Color passed(1.0f, 1.0f, 1.0f);
    for (int i = 0; i < index; ++i)
        if (selected[i]) passed *= selected[i]->getTransparency(sc);
    return passed;
}

Color LayeredBSDF::eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor, float probLight,
                        int flags) {
    Color sum;
    for (int i = 0; i < numBSDFs; ++i)
        if (selected[i]) sum += selected[i]->eval(sc, dir, lightColor, rawColor, probLight, flags);
    return sum;
}

void LayeredBSDF::multiplyLight(float factor) {
    for (int i = 0; i < numBSDFs; ++i)
        if (selected[i]) selected[i]->multiplyLight(factor);
}

void LayeredBSDF::lightFinished(int lightIndex) {
    for (int i = 0; i < numBSDFs; ++i)
        if (selected[i]) selected[i]->lightFinished(lightIndex);
}

Color LayeredBSDF::getDiffuseColor(Color& light) {
    Color sum;
    for (int i = 0; i < numBSDFs; ++i)
        if (selected[i]) sum += selected[i]->getDiffuseColor(light);
    return sum;
}

Color LayeredBSDF::getLightMult(Color& light) {
    Color sum;
    for (int i = 0; i < numBSDFs; ++i)
        if (selected[i]) sum += selected[i]->getLightMult(light);
    return sum;
}

void LayeredBSDF::traceForward(QuilContext& sc, int doDiffuse) {
    Color sum, passed(1.0f, 1.0f, 1.0f);
    for (int i = 0; i < numBSDFs; ++i) {
        if (!selected[i]) continue;
        selected[i]->traceForward(sc, doDiffuse);
        // The layer's colour is read from the shared result before the next layer can overwrite
        // it. With colours 0.6 and 0.8 and a first transparency of 0.5, the sum is 0.6 + 0.4 =
        // 1.0.
        sum += sc.mtlResult.color * passed;
        passed *= selected[i]->getTransparency(sc);
    }
    sc.mtlResult.color = sum;
    sc.mtlResult.transparency = sc.mtlResult.alphaTransparency = getTransparency(sc);
    sc.mtlResult.alpha = getAlphaContribution(sc, Color());
}

BRDFSampler* LayeredBSDF::getSubBRDF(int index, Color& weight) {
    // On a null return the caller's weight is left unchanged.
    if (index < 0 || index >= numBSDFs || !selected[index] || !context) return nullptr;
    weight = passedTo(index, *context);
    return selected[index];
}

Color LayeredBSDF::getSelfIllumination(const QuilContext& sc) {
    Color sum;
    for (int i = 0; i < numBSDFs; ++i)
        if (selected[i]) sum += selected[i]->getSelfIllumination(sc) * passedTo(i, sc);
    return sum;
}

}  // namespace QUtils
