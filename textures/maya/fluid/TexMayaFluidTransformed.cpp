/*
 * Looks up a fluid at the shading point and returns its density or colour to the renderer.
 * frameBegin() has to run before the lookups: it inverts the placement and sets the fluid pointer,
 * and a null pointer is the one sign by which the lookups know that there is nothing to read. A
 * lookup maps the point with fluidPoint(), asks the fluid, and for densities applies the scale and
 * then the noise factor. The noise texture is evaluated in the same context with point and shade
 * instance swapped for the call.
 */
#include "textures/maya/fluid/TexMayaFluidTransformed.h"

#include <cmath>

#include "qutils/ObjectShadeInstance.h"
#include "qutils/QuilContext.h"

namespace QUtils {

namespace {

constexpr float smallValue = 1e-6f;

void cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Gives the shading point and shade instance back to the context whatever happens in between.
class ContextPointGuard {
public:
    explicit ContextPointGuard(QuilContext& rc) : rc(rc), point(rc.shadePoint), instance(rc.shadeInstance) {}
    ~ContextPointGuard() {
        rc.shadePoint = point;
        rc.shadeInstance = instance;
    }
    // A copy would write the saved values back a second time, at the end of its own life.
    ContextPointGuard(const ContextPointGuard&) = delete;
    ContextPointGuard& operator=(const ContextPointGuard&) = delete;

private:
    QuilContext& rc;
    TracePoint point;
    PluginBase* instance;
};

}  // namespace

bool WorldToFluid::invert(const TraceTransform& objectToWorld) {
    double c[3][3];
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) c[i][k] = objectToWorld.m.f[i][k];
    // With the matrix columns c0, c1 and c2, the rows of the inverse are c1 x c2, c2 x c0 and c0 x
    // c1, each divided by the determinant c0 . (c1 x c2).
    cross(c[1], c[2], rows[0]);
    cross(c[2], c[0], rows[1]);
    cross(c[0], c[1], rows[2]);
    const double det = dot(c[0], rows[0]);
    if (det == 0.0 || !std::isfinite(det)) return false;
    const double offs[3] = {objectToWorld.offs.x, objectToWorld.offs.y, objectToWorld.offs.z};
    bool finite = true;
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            rows[i][k] /= det;
            // A tiny determinant passes the test above and can still overflow the quotient, so
            // each element is checked too.
            finite = finite && std::isfinite(rows[i][k]);
        }
        // The inverse of M p + t is M^-1 p - M^-1 t: a placement shifted by 5 along x gets the
        // offset -5, so 5.1 maps to 0.1.
        offset[i] = -dot(rows[i], offs);
        finite = finite && std::isfinite(offset[i]);
    }
    return finite;
}

TracePoint WorldToFluid::apply(const TracePoint& p) const {
    const double v[3] = {p.x, p.y, p.z};
    return TracePoint(dot(rows[0], v) + offset[0], dot(rows[1], v) + offset[1], dot(rows[2], v) + offset[2]);
}

TexMayaFluidTransformedParams::TexMayaFluidTransformedParams() {
    addParamTransform("object_to_world", 1, Transform(1), 1,
                      "The transformation from object(texture) space to world space.");
    addParamPlugin("fluid_tex", MayaFluidTextureInterface::interfaceID, PARAM_SINGLE,
                   "The base texture. Should support the EXT_MAYA_FLUID_TEXTURE interface.");
    addParamFloat("fluid_value_scale", 1.0f, PARAM_SINGLE, "Multiplier for the value taken from fluid_tex.");
    addParamBool("noise_tex_on", false, PARAM_SINGLE, "Is the built-in noise enabled ?");
    addParamTexture("noise_tex", PARAM_SINGLE, "The fluid's built-in noise.");
    addParamTextureFloat("noise_gain", 0.0f, PARAM_SINGLE,
                         "Tells how much of the noise should be blended with the grid/gradient values.");
    addParamFloat("noise_size_x", 1.0f, PARAM_SINGLE, "The X size of the fluid container.");
    addParamFloat("noise_size_y", 1.0f, PARAM_SINGLE, "The Y size of the fluid container.");
    addParamFloat("noise_size_z", 1.0f, PARAM_SINGLE, "The Z size of the fluid container.");
}

TexMayaFluidTransformed::TexMayaFluidTransformed(QuilPluginDesc* desc) : QuilTextureFloat(desc) {
    QuilParameterList* params = getParameterList();
    params->setParamCache("object_to_world", &objectToWorld);
    params->setParamCache("fluid_tex", &fluidTex);
    params->setParamCache("fluid_value_scale", &valueScale);
    params->setParamCache("noise_tex_on", &noiseOn);
    params->setParamCache("noise_tex", &noiseTex);
    params->setParamCache("noise_gain", &noiseGain);
    params->setParamCache("noise_size_x", &noiseSize[0]);
    params->setParamCache("noise_size_y", &noiseSize[1]);
    params->setParamCache("noise_size_z", &noiseSize[2]);
}

PluginInterface* TexMayaFluidTransformed::getInterface(InterfaceID id) {
    if (id == TextureInterfaceIDs::Texture) return static_cast<TextureInterface*>(this);
    return QuilTextureFloat::getInterface(id);
}

void TexMayaFluidTransformed::frameBegin(QuilRenderer* renderer) {
    QuilPluginInterface::frameBegin(renderer);
    // A list of one transform caches as empty (a zero matrix) while the scene leaves it unset;
    // its default is the identity.
    if (!getParameterList()->isParamSet("object_to_world")) objectToWorld.makeIdentity();
    // The identity has to be in place by now, since a zero matrix has determinant 0 and would
    // remove the fluid. After a failed inversion worldToFluid may hold partial values; the null
    // pointer keeps the lookups from using them.
    fluid = worldToFluid.invert(objectToWorld) ? fluidTextureOf(fluidTex) : nullptr;
}

TracePoint TexMayaFluidTransformed::fluidPoint(QuilContext& rc) const {
    auto* object = static_cast<ObjectShadeInstance*>(PluginBase::getInterface(rc.shadeInstance, ObjectShadeInstanceID));
    // The instance's object space takes precedence over object_to_world, which still has to be
    // invertible for the fluid to exist.
    if (object) return TracePoint(object->worldToObjectPoint(rc, rc.shadePoint.toVector()));
    return worldToFluid.apply(rc.shadePoint);
}

// 1 - g + g * intensity of the noise at the container-sized fluid point; 1 when the gain is
// (nearly) 0.
float TexMayaFluidTransformed::noiseFactor(QuilContext& rc, const TracePoint& p) const {
    // The gain is a texture as well and is read before the swap, so it sees the real shading point
    // and instance.
    const float gain = noiseGain->getTexFloat(rc);
    if (std::fabs(gain) <= smallValue) return 1.0f;
    AColor noise;
    {
        ContextPointGuard guard(rc);
        rc.shadePoint = TracePoint(noiseSize[0] * p.x, noiseSize[1] * p.y, noiseSize[2] * p.z);
        // The point is now in container space, so the hit's world-to-object mapping no longer
        // applies to it.
        rc.shadeInstance = nullptr;
        noise = noiseTex->getTexColor(rc);
    }
    // The intensity is the mean of the three channels: (0.2, 0.5, 0.8) gives 0.5, so gain 1 yields
    // the factor 0.5, and black noise at gain 0.5 yields 0.5 too.
    return 1.0f - gain + gain * (noise.color.r + noise.color.g + noise.color.b) / 3.0f;
}

float TexMayaFluidTransformed::getTexFloat(QuilContext& rc) {
    if (!fluid) return 0.0f;
    const TracePoint p = fluidPoint(rc);
    float v = float(fluid->getFluidValue(p)) * valueScale;
    // The threshold is tested on the scaled density, so nearly empty space costs no gain or noise
    // lookup.
    if (noiseOn && noiseTex && noiseGain && std::fabs(v) > smallValue) v *= noiseFactor(rc, p);
    return v;
}

void TexMayaFluidTransformed::getTexFloatBounds(float& min, float& max) {
    if (fluid) {
        fluid->getFluidValueRange(min, max);
    } else {
        min = max = 0.0f;
    }
}

AColor TexMayaFluidTransformed::getTexColor(QuilContext& rc) {
    if (!fluid) return AColor(0.0f, 0.0f, 0.0f, 1.0f);
    // Neither the value scale nor the noise touches the colour.
    return AColor(fluid->getFluidColor(fluidPoint(rc)), 1.0f);
}

void TexMayaFluidTransformed::getTexColorBounds(AColor& min, AColor& max) {
    Color lo, hi;
    if (fluid) fluid->getFluidColorRange(lo, hi);
    min = AColor(lo, 1.0f);
    max = AColor(hi, 1.0f);
}

}  // namespace QUtils
