/*
 * Places a point-shaped light at a moment of the frame and sets up the photons it emits.
 * frameBegin must run first, as it stores the motion blur state that drawPhotonTime reads. With
 * fewer than two motion samples the frame's own transform is used; otherwise motionSegment picks
 * the two samples to blend.
 */
#include "lights/point/common/PointLightBase.h"

#include "lights/point/common/PointLightMath.h"
#include "qutils/MotionBlurInfo.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

PointLightBase::PointLightBase(QuilPluginDesc* desc, int options) : PhotoPointLight(desc, options) {}

void PointLightBase::frameBegin(QuilRenderer* renderer) {
    PhotoPointLight::frameBegin(renderer);
    QuilSequenceData* sequence = renderer->getSequenceData();
    motionBlurOn = sequence && sequence->motionBlurOn ? 1 : 0;
    shutterEfficiency = getShutterEfficiency(sequence);
}

TracePoint PointLightBase::positionAt(double t) const {
    if (motionSamples < 2)
        return transform.offs;
    int i;
    float w;
    motionSegment(motionSamples, t, i, w);
    return samplePositions[i] * (1.0 - double(w)) + samplePositions[i + 1] * double(w);
}

TraceTransform PointLightBase::blendAt(const Table<TraceTransform>& samples, const TraceTransform& still,
                                       double t) const {
    if (motionSamples < 2)
        return still;
    int i;
    float w;
    motionSegment(motionSamples, t, i, w);
    return blendTransforms(samples[i], samples[i + 1], w);
}

TraceTransform PointLightBase::transformAt(double t) const { return blendAt(sampleTransforms, transform, t); }

// Blends the stored inverses instead of inverting the blended transform, so between samples the
// result is not the exact inverse of transformAt.
TraceTransform PointLightBase::inverseTransformAt(double t) const {
    return blendAt(sampleInverseTransforms, inverseTransform, t);
}

Vector PointLightBase::getLightVector(const QuilContext& sc) {
    return (positionAt(sc.motionTime) - sc.shadePoint).toVector();
}

float PointLightBase::photonMultiplier(const QuilContext& sc, float weight) const {
    return ((sc.rayFlags & QuilContext::RAY_DIFFUSE_PHOTON) ? diffuseMult : causticMult) * weight;
}

double PointLightBase::drawPhotonTime(QuilContext& sc) const {
    // No number is drawn here, so without motion blur a photon uses up one DMC value fewer.
    if (!motionBlurOn)
        return 0.0;
    return photonTime(double(sc.getDMCValue()), shutterEfficiency);
}

void PointLightBase::emitFrom(QuilContext& sc, const TracePoint& origin, const Vector& dir, double t,
                              float powerScale, float solidAngle) const {
    // The ray is set before colorAt so that the context already holds the photon's time t when the
    // colour is looked up.
    sc.setRay(origin, dir, t, 0.0, 1e18, Color(1.0f, 1.0f, 1.0f));
    sc.photonPower = colorAt(sc) * powerScale;
    if (sc.rayFlags & QuilContext::RAY_PHOTON_ORIGIN) {
        sc.emissionWeight = 1.0f;
        sc.emissionSolidAngle = solidAngle;
        sc.originNormal = Vector();
    }
}

Color PointLightBase::firstSampleColor() const { return motionSamples < 2 ? color : sampleColors[0]; }

}  // namespace QUtils
