// The reflection layer of the layered BRDF (sub-BRDF 0): the reflection part of the material as
// a sampler of its own, for mirror and glossy reflection rays and the model's highlight under
// light samples. A template over the reflection model's policy S; everything it reads is its
// owner's per-hit set-up. The renderer's own model (TheQuilReflectionSampler) leaves glossy
// reflection to the layered BRDF's own tracing: its glossy contexts are none.
#pragma once

#include "materials/main/core/BlinnReflectionSampler.h"
#include "materials/main/core/PhongReflectionSampler.h"
#include "materials/main/core/TheQuilReflectionSampler.h"
#include "materials/main/core/WardReflectionSampler.h"
#include "qutils/Samplers.h"

namespace QUtils {

template <class S>
class LayeredBRDF;

template <class S>
class ReflectBRDF : public BRDFSampler {
public:
    LayeredBRDF<S>* owner;

    // reflectWeight; light passes max(0, 1 - reflectWeight) of itself.
    Color getLightMult(Color& light) override;
    // Flags bit 1 with a highlight, on rays without 0x200, and on GI rays only with the render
    // settings' reflective caustics: the owner's evalHilight; times lightColor. Both light
    // colours pass max(0, 1 - reflectWeight) in every case.
    Color eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor, float probLight,
               int flags) override;
    void multiplyLight(float) override {}
    int getNumSamples(const QuilContext&, int) override;
    Color getTransparency(const QuilContext& sc) override;
    // None when reflection is not traced, at reflectDepth, or below the cut-off. Mirror: kind 0
    // with reflectWeight and 0x8002 along reflectDir. Glossy: the policy set up for the hit, kind
    // 2 with its colour and 0x9002 along its normal, plus the glossy flags.
    QuilContext* getNewContext(QuilContext& sc, int& out, int wanted) override;
    // Glossy: the policy's sampleDirection. Mirror: the environment override, the direction
    // differentials mirrored, probability 1e18, the ray along reflectDir as far as the dim
    // distance (when on).
    float setupContext(const QuilContext& sc, QuilContext& newContext, float u, int index) override;
};

extern template class ReflectBRDF<PhongReflectionSampler>;
extern template class ReflectBRDF<BlinnReflectionSampler>;
extern template class ReflectBRDF<WardReflectionSampler>;
extern template class ReflectBRDF<TheQuilReflectionSampler>;

}  // namespace QUtils
