/*
 * Implements a square light that turns pairs of uniform numbers into points on its surface.
 * newAdaptiveSampler lends a sampler from the pool of the context's thread, initSample stores the
 * light's colour in it, and samplePoint scales that colour for a point, so the calls must come in
 * that order. The pools are set up in renderBegin and freed in renderEnd, so samplers can only be
 * lent between the two.
 */
#include "TestAreaLight.h"

#include <cmath>

#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

namespace {
constexpr float PI_F = 3.14159265358979f;
}

float SquareSampler::initSample(QuilContext& sc, float& scale) {
    color = square->lightColorAt(sc);
    return 1.0f;
}

// The point's colour is the light's colour times the square's area and the cosine at the light
// over the squared distance (uniform area sampling).
bool SquareSampler::samplePoint(const QuilContext& sc, float u, float v, AreaLightSample& s) {
    const Vector p = square->corner() + square->edgeU() * u + square->edgeV() * v;
    s.vector = p - origin;
    const float d2 = dot(s.vector, s.vector);
    // Rejects a point that coincides with the origin, and NaN, before the divisions by d2 and its
    // root.
    if (!(d2 > 0.0f))
        return false;
    s.dir = s.vector / std::sqrt(d2);
    const float cosLight = -dot(s.dir, square->normal);
    if (cosLight <= 0.0f)
        return false;
    // With side 2 and the sampled point 3 units straight in front of the origin, the factor is 4 *
    // 1 / 9 = 0.444.
    s.color = color * (square->area() * cosLight / d2);
    s.cosine = dot(s.dir, sc.geomNormal);
    s.density = square->getSolidAngleFactor(origin, s.dir, sc.motionTime);
    s.point = p;
    s.normal = square->normal;
    return true;
}

TestAreaLight::TestAreaLight(QuilPluginDesc* desc, int paramFlags) : PhotoAreaLight(desc, paramFlags) {
    QuilParameterList* params = getParameterList();
    params->setParamCache("size", &size);
    params->setParamCache("transparency", &transparency);
}

TestAreaLight::~TestAreaLight() {}

void TestAreaLight::renderBegin(QuilRenderer* renderer) {
    PhotoAreaLight::renderBegin(renderer);
    samplers.init(renderer->getSequenceData()->threadCount);
}

void TestAreaLight::renderEnd(QuilRenderer* renderer) {
    PhotoAreaLight::renderEnd(renderer);
    samplers.freeMem();
}

Vector TestAreaLight::corner() const { return position - edgeU() * 0.5f - edgeV() * 0.5f; }

float TestAreaLight::getPowerNormalization(int, double) { return PI_F * area(); }

// 2 pi times the solid-angle density of uniform area sampling: 2 pi d^2 / (area cos).
float TestAreaLight::getSolidAngleFactor(const Vector& point, const Vector& dir, double) {
    const float facing = doubleSided ? std::fabs(dot(dir, normal)) : -dot(dir, normal);
    // Has to come before the division by dot(dir, normal): an edge-on direction has facing 0 and
    // leaves here with the same huge value as a miss.
    if (facing <= 0.0f || area() <= 0.0f)
        return 1e18f;
    const float t = dot(position - point, normal) / dot(dir, normal);
    const Vector local = point + dir * t - corner();
    // Dividing by size squared gives fractions of the edges as long as the transform's axes have
    // unit length: with size 2, a point 1 unit along an edge gives 2 / 4 = 0.5.
    const float u = dot(local, edgeU()) / (size * size), v = dot(local, edgeV()) / (size * size);
    if (t <= 0.0f || u < 0.0f || u > 1.0f || v < 0.0f || v > 1.0f)
        return 1e18f;
    return 2.0f * PI_F * t * t / (area() * facing);
}

void TestAreaLight::getEmittedColor(Color& c, QuilContext& sc, Color& tau) {
    c = lightColorAt(sc);
    tau = transparency;
}

PhotoAreaLightSampler* TestAreaLight::newAdaptiveSampler(QuilContext& sc) {
    PoolElement<SquareSampler>* s = samplers.take(sc.threadIndex);
    if (s)
        s->square = this;
    return s;
}

void TestAreaLight::deleteAdaptiveSampler(QuilContext& sc, PhotoAreaLightSampler* sampler) {
    // The casts are unchecked, so the sampler must be one that newAdaptiveSampler returned for the
    // same thread index.
    samplers.giveBack(sc.threadIndex, static_cast<PoolElement<SquareSampler>*>(static_cast<SquareSampler*>(sampler)));
}

// The base gets the address of params before that member is constructed, so its constructor must
// not read through it.
TestAreaLightDesc::TestAreaLightDesc(uint64_t id, const char* name, int paramFlags)
    : QuilPluginDesc(&params), params(paramFlags), id(id), name(name), flags(paramFlags) {
    params.addParamFloat("size", 1.0f, PARAM_SINGLE, "Side of the square");
    params.addParamColor("transparency", Color(), PARAM_SINGLE, "Transparency of the surface");
}

int TestAreaLightDesc::supportsInterface(InterfaceID iface) {
    return iface == InterfaceIDs::QuilPlugin || iface == LightInterfaceIDs::Light || iface == InterfaceIDs::GeomGen;
}

}  // namespace QUtils
