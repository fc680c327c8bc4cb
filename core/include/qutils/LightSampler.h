// The core's light sampler: the object a light hands out for one shading point, which the
// core's eval drives (sample the light, set up and trace the shadow ray, shade).
#pragma once

#include "qutils/Api.h"
#include "qutils/Types.h"

namespace QUtils {

class BRDFSampler;
class QuilContext;

// What shadeLight fills for the core. Lights that describe their sample as a ray record
// {unit direction, origin, vector, minimum and maximum distance} set the spawned context's ray
// instead (setRay: rayDir, rayOrigin, raySpan, rayStart, rayEnd), and their shade record maps
// field for field: diffuse colour -> shaded, specular colour -> unshadowed, distance -> weight,
// flags -> flags, light point -> lightPoint, next vector -> zero, specular direction ->
// highlightDir.
struct LightResult {
    Color shaded;          // light after shadows
    Color unshadowed;      // light without shadows
    float weight;          // sampling weight (1e18: an emitter without extent)
    unsigned flags;        // contribution flags: 1 diffuse, 2 specular, 8 shadow test
    Vector lightPoint;     // the sampled point of the light
    Vector zero;           // always (0, 0, 0)
    Vector highlightDir;   // direction used for highlights
};

class QUIL_API LightSampler {
public:
    virtual ~LightSampler();

    // The core's evaluation for the shading point lit through brdf. The stand-in runs one
    // sample: sampleLight with brdf and the incoming flags word; null means the light gives
    // nothing here (returns 0). Otherwise lightDirection with u = 0.5, traces the spawned ray
    // (traceCurrentRay) when it answered 1.0, always calls shadeLight, releases the spawned
    // context and returns 1.
    virtual int eval(QuilContext& sc, BRDFSampler& brdf, LightResult& result, unsigned requestFlags);

    // Samples the light takes at the shading point (the core integrates that many).
    virtual int getNumSamples(const QuilContext& sc) = 0;
    // Binds the sample to the shading point; returns a spawned context for the shadow ray or
    // null when the light does not reach the point. Writes the light's sample handle and
    // updates the flags word. brdf is the shading point's BRDF (never null when the core
    // calls): lights that scale their colour by its light multiplier ask it (getLightMult);
    // point lights ignore it.
    virtual QuilContext* sampleLight(QuilContext& sc, BRDFSampler* brdf, int* sampleHandle,
                                     unsigned* flagsWord) = 0;
    // Picks the light point for sampling value u; 1.0 when a shadow ray was set up in the
    // spawned context, else 0.0.
    virtual float lightDirection(QuilContext& sc, QuilContext& spawned, float u) = 0;
    // Fills the result after the core traced the spawned context's ray.
    virtual void shadeLight(QuilContext& spawned, LightResult& result) = 0;
    // The light's sampling density of direction dir (unit) from the context's hit point, as 2 pi
    // times the solid-angle density; 1e18 when the light cannot be sampled in that direction
    // (an emitter without extent).
    virtual float getSolidAngleFactor(const QuilContext& sc, const Vector& dir) = 0;
    // The same density when the light's sample point is the one a light path started from: the
    // start context's shadePoint and geomNormal. By default the answer above.
    virtual float getSolidAngleFactor(const QuilContext& sc, const Vector& dir, const QuilContext& start) {
        return getSolidAngleFactor(sc, dir);
    }
    // Weight and density of the light sample for photon paths; the base leaves both as they are.
    virtual void getPhotonPdf(const QuilContext& sc, float* weight, float* pdf) {}

    // Sampling value of the spawned context for dimension dim (0 or 1).
    static float getDMCParam(const QuilContext& spawned, int dim);
};

}  // namespace QUtils
