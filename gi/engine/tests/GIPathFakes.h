// Scripted stand-ins for the path samplers' tests: a BRDF with one density per projected solid
// angle, a flat emitter with its light sampler, and a constant origin density.
#pragma once

#include <cmath>

#include "framework/light/LightInterfaces.h"
#include "gi/engine/GIStrategyWeight.h"
#include "qutils/LightSampler.h"
#include "qutils/QuilContext.h"
#include "qutils/Samplers.h"

namespace GIPathFakes {

using namespace QUtils;

// A BRDF whose evaluation toward dir is sampleColour * density * |n . dir| / 2.
class DensityBRDF : public BRDFSampler {
public:
    DensityBRDF(const Vector& normal, float density, const Color& sampleColour)
        : normal(normal), density(density), sampleColour(sampleColour) {}
    Color eval(const QuilContext&, const Vector& dir, Color&, Color&, float, int) override {
        return sampleColour * (density * std::fabs(dot(normal, dir)) * 0.5f);
    }
    void multiplyLight(float) override {}

    Vector normal;
    float density;
    Color sampleColour;
};

class ConstantLightSampler : public LightSampler {
public:
    int getNumSamples(const QuilContext&) override { return 1; }
    QuilContext* sampleLight(QuilContext&, BRDFSampler*, int*, unsigned*) override { return nullptr; }
    float lightDirection(QuilContext&, QuilContext&, float) override { return 0.0f; }
    void shadeLight(QuilContext&, LightResult&) override {}
    float getSolidAngleFactor(const QuilContext&, const Vector&) override { return 0.0f; }
    // The factor depends on the light point the start context is given.
    float getSolidAngleFactor(const QuilContext&, const Vector& dir, const QuilContext& start) override {
        return 0.75f + std::fabs(dot(start.geomNormal, dir)) + float(start.shadePoint.x) * 0.125f;
    }
};

// A flat emitter with normal n: emission density per projected solid angle `density`, area
// density `area`.
class FlatLight : public LightInterface {
public:
    FlatLight(const Vector& normal, int flags) : normal(normal), flags(flags) {}
    PluginBase* getPlugin() override { return nullptr; }
    void getLightAt(Color&, QuilContext&, BRDFSampler&, int) override {}
    void getEmissionPdf(const QuilContext& sc, float* areaPdf, float* dirPdf) override {
        *areaPdf = area;
        *dirPdf = density * std::fabs(dot(normal, sc.rayDir));
    }
    void getDirectPdf(const QuilContext&, const Vector& dir, float* pdf) override {
        *pdf = density * std::fabs(dot(normal, dir));
    }
    LightSampler* newLightSampler(QuilContext&) override {
        samplersOut++;
        return &sampler;
    }
    void deleteLightSampler(QuilContext&, LightSampler* s) override {
        if (s == &sampler) samplersOut--;
    }
    int getFlags() override { return flags; }

    Vector normal;
    int flags;
    float density = 0.5f, area = 0.25f;
    int samplersOut = 0;
    ConstantLightSampler sampler;
};

class ConstantOrigin : public OriginSampler {
public:
    explicit ConstantOrigin(float value) : value(value) {}
    float density(QuilContext*, const Vector&, float, const Vector&) override { return value; }
    float value;
};

}  // namespace GIPathFakes
