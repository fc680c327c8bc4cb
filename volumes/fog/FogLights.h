// Light in the fog: which lights a stretch sees (the fog's, a gizmo's or the hit object's, as
// light_mode combines them), the context spawned for a stretch's light queries, the fog's phase
// BRDF and the in-scattering through uniform fog.
#pragma once

#include "qutils/IntersectionData.h"
#include "qutils/QuilContext.h"
#include "qutils/Samplers.h"
#include "volumes/fog/FogGizmo.h"
#include "volumes/fog/FogParams.h"

namespace fog {

// light_mode values.
enum LightMode { NoLights = 0, PerGizmo = 1, Override = 2, Intersect = 3, Add = 4 };

// Fills table with, for mode 3, the fog's lights that the object also has, in the fog's order;
// mode 4 the object's lights, then the fog's that the object lacks; else nothing.
void combineLightLists(PluginInterface* const* objectLights, int objectCount, const LightTable* fogLights, int mode,
                       LightTable& table);
// Both null, or the same count with every entry of a somewhere in b.
bool sameLightSet(const LightTable* a, const LightTable* b);

// The shade data whose lights a stretch sees: the fog's own, or local set to the lights of the
// hit object (without gizmos) or of the interval's gizmo; null for a gizmo without lights under
// light_mode 1.
FogShadeData* chooseShadeData(QUtils::QuilContext& rc, FogParams& params, FogShadeData& local);
FogShadeData* chooseGizmoShadeData(EnvFogGizmoInterface* gizmo, FogParams& params, FogShadeData& local);

// A context for the light queries of the stretch [a, b] (give it back with releaseContext).
QUtils::QuilContext* spawnScatterContext(QUtils::QuilContext& rc, const QUtils::Vector& a, const QUtils::Vector& b,
                                         const FogParams& params, FogShadeData* shadeData);

// Whether the fog scatters light for this context (diffuse and scattering depth within
// scatter_bounces; GI rays only with scatter_gi).
bool scatteringAllowed(const QUtils::QuilContext& rc, const FogParams& params);

// Light scattered toward the viewer at the spawned context's hit point by fog of colour c
// and extinction sigma.
QUtils::Color inScatteredLight(QUtils::QuilContext& spawned, const QUtils::Color& c, float sigma);

// The fog's phase function as a BRDF: a quarter of the light from the viewer's side, coloured
// by the fog.
class MyWhiteBRDF : public QUtils::BRDFSampler, public QUtils::BSDFSampler {
public:
    MyWhiteBRDF(const QUtils::Color& color, float extinction) : color(color), extinction(extinction) {}

    QUtils::Color getDiffuseColor(QUtils::Color& light) override;
    QUtils::Color getLightMult(QUtils::Color& light) override { return QUtils::Color(); }
    QUtils::Color eval(const QUtils::QuilContext& sc, const QUtils::Vector& dir, QUtils::Color& lightColor,
                       QUtils::Color& rawColor, float probLight, int flags) override;
    void multiplyLight(float) override {}
    void traceForward(QUtils::QuilContext& sc, int doDiffuse) override;
    QUtils::Color getTransparency(const QUtils::QuilContext&) override { return QUtils::Color(0.5f, 0.5f, 0.5f); }

    QUtils::BRDFSampler* getBRDF(int) override { return this; }

    QUtils::Color color;
    float extinction;
};

// In-scattering over a stretch of uniform fog, one free path per sample.
class ScatterSampler : public QUtils::AdaptiveColorSampler {
public:
    ScatterSampler(const QUtils::Vector& a, const QUtils::Vector& b, float extinction, const QUtils::Color& color)
        : segment(b - a), length(segment.length()), extinction(extinction), color(color), start(a) {}

    void sample(QUtils::Color& result, const QUtils::QuilContext& rc, QUtils::QuilContext& spawned, float u,
                int sampleHandle) override;
    void multResult(float) override {}

    QUtils::Vector segment;
    float length;
    float extinction;
    QUtils::Color color;
    float scattered = 0.0f;
    int samples = 0;
    QUtils::Vector start;

private:
    QUtils::IntersectionData hit;  // the spawned context's current hit
};

// Fills hit as the fog's record of a point in the medium (no primitive, the owner's shade data
// and instance when given, normals facing back along dir) and hands it to the context, which
// keeps its own shade data.
void setMediumHit(QUtils::QuilContext& sc, QUtils::IntersectionData& hit, const QUtils::TracePoint& point,
                  double distance, const QUtils::Vector& dir, PluginBase* ownerShadeData, PluginBase* ownerInstance);

}  // namespace fog
