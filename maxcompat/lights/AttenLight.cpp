/*
 * Turns two random numbers into a point on the light's soft-shadow shape and gives derived lights
 * the vector to it. The constructor ties the parameters to fields, frameBegin turns the box's
 * three sizes into a table of face probabilities, and boxPoint reads that table during shading.
 * The table must therefore be built before the first box sample of a frame.
 */
#include "maxcompat/lights/AttenLight.h"

#include <cmath>

#include "lights/point/common/PointLightMath.h"
#include "qutils/Parameters.h"
#include "qutils/QuilContext.h"

using namespace QUtils;

namespace {

// The unit cube's faces: corner, u edge, v edge.
struct BoxFace {
    Vector corner, uEdge, vEdge;
};

const BoxFace boxFaces[6] = {
    {Vector(-0.5f, -0.5f, -0.5f), Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f)},
    {Vector(-0.5f, -0.5f, 0.5f), Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f)},
    {Vector(-0.5f, -0.5f, -0.5f), Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f)},
    {Vector(-0.5f, 0.5f, -0.5f), Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f)},
    {Vector(-0.5f, -0.5f, -0.5f), Vector(0.0f, 1.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f)},
    {Vector(0.5f, -0.5f, -0.5f), Vector(0.0f, 1.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f)},
};

}  // namespace

AttenLight::AttenLight(QuilPluginDesc* desc) : ProjectorLight(desc) {
    QuilParameterList* params = getParameterList();
    if (!params)
        return;
    // These names must match the ones AttenLightParams declares.
    params->setParamCache("decay_type", &attenuation.decayType);
    params->setParamCache("decay_start", &attenuation.decayStart);
    params->setParamCache("near_attenuation", &attenuation.nearOn);
    params->setParamCache("near_attenuation_start", &attenuation.nearStart);
    params->setParamCache("near_attenuation_end", &attenuation.nearEnd);
    params->setParamCache("far_attenuation", &attenuation.farOn);
    params->setParamCache("far_attenuation_start", &attenuation.farStart);
    params->setParamCache("far_attenuation_end", &attenuation.farEnd);
    params->setParamCache("shadowShape", &shadowShape);
    params->setParamCache("shadowRadius1", &shadowRadius1);
    params->setParamCache("shadowRadius2", &shadowRadius2);
}

void AttenLight::frameBegin(QuilRenderer* renderer) {
    ProjectorLight::frameBegin(renderer);
    // Only the box reads the face table, so other shapes skip building it.
    if (shadowShape == 0)
        buildFaceDistribution();
}

void AttenLight::buildFaceDistribution() {
    const Vector S(shadowRadius, shadowRadius1, shadowRadius2);
    float area[6], total = 0.0f;
    for (int i = 0; i < 6; ++i) {
        // The edges are unit axis vectors, so each dot product picks one side length. Sizes (1, 1,
        // 2) give areas 1, 1, 2, 2, 2, 2 and a total of 10.
        area[i] = dot(boxFaces[i].uEdge, S) * dot(boxFaces[i].vEdge, S);
        total += area[i];
    }
    // A box without area (only shadowRadius set, say) has no face distribution: all zero, and
    // boxPoint spreads its samples over the box's extent instead.
    float sum = 0.0f;
    for (int i = 0; i < 6; ++i) {
        faceProb[i] = total > 0.0f ? area[i] / total : 0.0f;
        sum += area[i];
        faceSum[i] = total > 0.0f ? sum / total : 0.0f;
    }
    // Rounding could leave the last sum just under 1, and a u above it would give a negative s in
    // boxPoint.
    if (total > 0.0f)
        faceSum[5] = 1.0f;
}

// Uses u twice: it picks a face in proportion to area, then its place within that face's interval
// becomes the first coordinate. With sizes (1, 1, 2) the sums are 0.1, 0.2, 0.4, 0.6, 0.8, 1, so u
// = 0.3 picks face 2 and s = (0.4 - 0.3) / 0.2 = 0.5.
Vector AttenLight::boxPoint(float u, float v) const {
    if (!(faceSum[5] > 0.0f))
        return Vector(u - 0.5f, v - 0.5f, 0.0f);
    int i = 0;
    while (i < 5 && faceSum[i] < u)
        ++i;
    // A face of zero probability can still be picked when u is 0 and the first faces have no area;
    // the test avoids 0 / 0.
    const float s = faceProb[i] > 0.0f ? (faceSum[i] - u) / faceProb[i] : 0.0f;
    const BoxFace& face = boxFaces[i];
    return face.corner + face.uEdge * s + face.vEdge * v;
}

TracePoint AttenLight::shadowShapePoint(const TracePoint& P, const Matrix& M, float u, float v) const {
    if (!softShadows)
        return P;
    if (shadowShape == 0) {
        // Scaled in the light's own axes first, then turned by M, so the box follows the light's
        // rotation.
        const Vector local = mul(boxPoint(u, v), Vector(shadowRadius, shadowRadius1, shadowRadius2));
        return P + M * local;
    }
    // Equal steps in z cut equal areas from a sphere, so uniform u and v cover it evenly. The
    // sphere needs no rotation by M.
    const float z = 2.0f * u - 1.0f;
    const float rho = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
    const float phi = TWO_PI_F * v;
    return P + Vector(rho * std::cos(phi), rho * std::sin(phi), z) * shadowRadius;
}

Vector AttenLight::shadowShapeVector(const QuilContext& sc, const TracePoint& from, float u, float v) const {
    const double t = sc.motionTime;
    return (shadowShapePoint(positionAt(t), transformAt(t).m, u, v) - from).toVector();
}
