// The layered BRDF that the main material hands the core per shading point: one class per
// reflection model, each pooled per render thread as PoolElement<class>. An element carries the
// hit's parameter record; the material fills the record, then calls initHit. The sampler
// part is what the core holds; getBRDF picks the side to shade from the record.
#pragma once

#include "framework/plugin/ObjectPool.h"
#include "materials/main/core/BlinnDiffractionSampler.h"
#include "materials/main/core/BlinnReflectionSampler.h"
#include "materials/main/core/DiffuseReflectionSampler.h"
#include "materials/main/core/LayeredBRDFParams.h"
#include "materials/main/core/PhongReflectionSampler.h"
#include "materials/main/core/PhongRefractionSampler.h"
#include "materials/main/core/RefractionIrradianceSampler.h"
#include "materials/main/core/TheQuilReflectionSampler.h"
#include "materials/main/core/WardReflectionSampler.h"
#include "qutils/QuilContext.h"
#include "qutils/Samplers.h"

namespace QUtils {

// What the four classes share. Elements are recycled by their pool and freed with it: nothing
// here is destroyed singly, and nothing gets a value before the element's first hit.
class LayeredBRDFBase : public BRDFSampler, public BSDFSampler {
public:
    LayeredBRDFParams params;

    // The integrands of glossy refraction, dispersion and diffuse GI, and the sampler through
    // which the core's GI engine integrates refraction; every model has one of each.
    RefractionIrradianceSampler refractIrrSampler;
    PhongRefractionSampler glossyRefractSampler;
    BlinnDiffractionSampler dispersionSampler;
    DiffuseReflectionSampler diffuseSampler;

    // Per-hit set-up, after the record is filled: keeps the context the hit is shaded in.
    virtual void initHit(QuilContext& sc) { context = &sc; }

    // Side 0 front, 1 back. One-sided: the front with the hit's own normals and side, none for
    // the back. Double-sided: only the side the ray hit, its normals turned towards the viewer.
    BRDFSampler* getBRDF(int side) override;
    QuilVolume* getVolume(const QuilContext&) override { return params.volume; }

    // No light is evaluated yet: the light leaves unchanged.
    Color eval(const QuilContext&, const Vector&, Color&, Color&, float, int) override { return Color(); }
    void multiplyLight(float) override {}

protected:
    // Turns the record into the side's layer weights; runs on every getBRDF that answers.
    virtual void setupSide() {}

    int side;
    QuilContext* context;
};

inline BRDFSampler* LayeredBRDFBase::getBRDF(int requested) {
    const bool front = requested == 0;
    if (!params.doubleSided) {
        if (!front) return nullptr;
        params.normal = params.orientedNormal;
        params.gnormal = params.orientedGNormal;
        params.backSide = params.orientedBackSide;
    } else if (front) {
        if (params.orientedBackSide) return nullptr;
        params.normal = params.orientedNormal;
        params.gnormal = params.orientedGNormal;
        params.backSide = 0;
    } else {
        if (!params.orientedBackSide) return nullptr;
        params.normal = -params.orientedNormal;
        params.gnormal = -params.orientedGNormal;
        params.backSide = 0;
    }
    side = requested;
    setupSide();
    return this;
}

// One reflection model's layered BRDF over its direction-sampler policy S, the integrand of
// its glossy reflection.
template <class S>
class LayeredBRDF : public LayeredBRDFBase {
public:
    S reflectionSampler;
};

class PhongBRDF : public LayeredBRDF<PhongReflectionSampler> {};
class BlinnBRDF : public LayeredBRDF<BlinnReflectionSampler> {};
class WardBRDF : public LayeredBRDF<WardReflectionSampler> {};
class TheQuilBRDF : public LayeredBRDF<TheQuilReflectionSampler> {};

}  // namespace QUtils
