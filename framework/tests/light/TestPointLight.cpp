/*
 * Supplies the point-light bases with a light's geometry: a sampled point on a sphere or box
 * emitter, and the vector to the light's centre. The constructor ties the shape parameters to
 * fields, and frameBegin() turns the box sizes into a cumulative face table. getLightPoint() then
 * sends box samples through boxPoint(), which reads that table, so frameBegin() has to run after a
 * size changes and before sampling. The descriptor declares the shape parameters only on request.
 */
#include "TestPointLight.h"

#include <cmath>

#include "framework/light/LightInterfaces.h"
#include "qutils/QuilContext.h"

namespace QUtils {

namespace {

constexpr float TWO_PI = 6.28318530717958647692f;

// A zero-length axis comes back unchanged instead of being divided by 0.
Vector unitAxis(const Vector& axis) {
    const float len = axis.length();
    return len > 0.0f ? axis / len : axis;
}

}  // namespace

TestPointLight::TestPointLight(QuilPluginDesc* desc, int options) : PhotoPointLight(desc, options) {
    QuilParameterList* params = getParameterList();
    params->setParamCache("shadowShape", &shadowShape);
    params->setParamCache("shadowRadius1", &shadowRadius1);
    params->setParamCache("shadowRadius2", &shadowRadius2);
    params->setParamCache("filter_color", &filterColor);
}

// The base goes first so that the table is built from shadowRadius as it stands after the base's
// own frame set-up.
void TestPointLight::frameBegin(QuilRenderer* renderer) {
    PhotoPointLight::frameBegin(renderer);
    buildFaceTable();
}

// Faces in the order +x, -x, +y, -y, +z, -z, weighted by their areas.
void TestPointLight::buildFaceTable() {
    const float r[3] = {shadowRadius, shadowRadius1, shadowRadius2};
    float sum = 0.0f;
    for (int face = 0; face < 6; ++face) {
        const int axis = face / 2;
        // A face's area is proportional to the product of the two other half-sizes; fabs keeps a
        // negative size from lowering the running sum. Sizes 1, 2, 3 give 6, 12, 15, 18, 20, 22.
        sum += std::fabs(r[(axis + 1) % 3] * r[(axis + 2) % 3]);
        faceTable[face] = sum;
    }
    for (float& entry : faceTable)
        entry = sum > 0.0f ? entry / sum : 0.0f;
}

// Maps u and v in [0, 1] to an offset from the light's centre. u picks the face and is then reused
// for the position on it.
Vector TestPointLight::boxPoint(float u, float v) const {
    float local[3];
    if (faceTable[5] == 0.0f) {
        // All faces have no area: the box is a segment or a point. Spread over its extent.
        local[0] = 2.0f * u - 1.0f;
        local[1] = 2.0f * v - 1.0f;
        local[2] = 0.0f;
    } else {
        int face = 0;
        // An entry equal to u is passed over, which skips faces of zero width; the bound of 5
        // keeps u = 1 on the last face.
        while (face < 5 && u >= faceTable[face])
            ++face;
        const float start = face > 0 ? faceTable[face - 1] : 0.0f;
        const float width = faceTable[face] - start;
        // Stretches the part of u inside the chosen face back to [0, 1]. With sizes 1, 2, 3, u =
        // 0.6 falls on +y, which starts at 12/22 and is 3/22 wide, so rest is 0.4.
        const float rest = width > 0.0f ? std::fmin((u - start) / width, 1.0f) : 0.0f;
        const int axis = face / 2;
        local[axis] = (face & 1) ? -1.0f : 1.0f;
        local[(axis + 1) % 3] = 2.0f * rest - 1.0f;
        local[(axis + 2) % 3] = 2.0f * v - 1.0f;
    }
    // The axes are normalised, so scale in the transform turns into no extra box size; the radii
    // alone set it.
    const Matrix& m = transform.m;
    return unitAxis(m.f[0]) * (local[0] * shadowRadius) + unitAxis(m.f[1]) * (local[1] * shadowRadius1) +
           unitAxis(m.f[2]) * (local[2] * shadowRadius2);
}

Vector TestPointLight::getLightPoint(const QuilContext& sc, const TracePoint& origin, float u, float v,
                                     float* weight, const void* extra) {
    *weight = 1.0f;
    TracePoint point = transform.offs;
    if (softShadows) {
        if (shadowShape == SHADOW_SHAPE_SPHERE) {
            const float z = 2.0f * u - 1.0f;
            // Rounding could push 1 - z * z just below 0, where sqrt would return NaN. Choosing z
            // evenly spreads the points evenly over the sphere's area.
            const float ring = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
            const float angle = TWO_PI * v;
            point = point + Vector(ring * std::cos(angle), ring * std::sin(angle), z) * shadowRadius;
        } else {
            point = point + boxPoint(u, v);
        }
    }
    return (point - origin).toVector();
}

// Uses the centre even for soft shadows, and leaves the vector unnormalised.
Vector TestPointLight::getLightVector(const QuilContext& sc) {
    return transform.offs.toVector() - sc.shadePoint.toVector();
}

TestPointLightDesc::TestPointLightDesc(uint64_t id, const char* name, int options, bool shapeParams)
    : QuilPluginDesc(&params), params(options), id(id), name(name), options(options) {
    if (!shapeParams)
        return;
    params.addParamInt("shadowShape", SHADOW_SHAPE_SPHERE, PARAM_SINGLE, "0 - box, 1 - sphere");
    params.addParamFloat("shadowRadius1", 0.0f, PARAM_SINGLE, "Size of the box along the light's y axis");
    params.addParamFloat("shadowRadius2", 0.0f, PARAM_SINGLE, "Size of the box along the light's z axis");
    params.addParamColor("filter_color", Color(1.0f, 1.0f, 1.0f), PARAM_SINGLE, "Constant light filter");
}

int TestPointLightDesc::supportsInterface(InterfaceID iface) {
    return iface == InterfaceIDs::QuilPlugin || iface == LightInterfaceIDs::Light;
}

}  // namespace QUtils
