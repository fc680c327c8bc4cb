/*
 * Computes a fluid density analytically from a point in the container, the unit cube centred on
 * the origin. density() rejects points outside the cube, answers the constant type itself and
 * passes the other types to shape(), then turns NaN into 0 and clamps to [0, 1]. The shape helpers
 * rely on that last step and may return values beyond the range.
 */
#include "textures/maya/fluid/TexMayaFluidProcedural.h"

#include <cmath>

namespace QUtils {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double coneHalfAngle = 0.463648;  // atan(1/2)

bool insideContainer(double a) { return a >= -0.5 && a <= 0.5; }

// One axis of the cube: a smooth rise from 0 on the container's face to 1 at depth e/2 inside.
double cubeFactor(double a, double e) {
    // Without a fade the whole cube is full; the division below would give 0/0 on a face.
    if (e == 0.0) return 1.0;
    // Depth in units of e/2: e = 0.2 and a = 0.45 give s = 0.1 / 0.2 = 0.5, where the sine is 0
    // and the factor 0.5.
    double s = (1.0 - 2.0 * std::fabs(a)) / e;
    s = s < 0.0 ? 0.0 : (s > 1.0 ? 1.0 : s);
    return 0.5 + 0.5 * std::sin(pi * (s - 0.5));
}

// A cone of half-angle atan(1/2) opening along +z from its apex, at offset (x, y, z) from it.
double cone(double x, double y, double z, double scale) {
    const double d = std::sqrt(x * x + y * y + z * z);
    // At the apex this is 0/0; the NaN passes the comparison below and density() makes it 0.
    const double theta = std::acos(z / d);
    if (theta > coneHalfAngle) return 0.0;
    return scale * d * std::sin(coneHalfAngle - theta);
}

double shape(int type, double e, double x, double y, double z) {
    const double r = std::sqrt(x * x + y * y + z * z);
    switch (type) {
        case 1: return 0.5 - x;
        case 2: return 0.5 - y;
        case 3: return 0.5 - z;
        case 4: return r > 0.707 ? 0.0 : 1.0 - 1.4142135 * r;
        case 5: return x + 0.5;
        case 6: return y + 0.5;
        case 7: return z + 0.5;
        case 8: return r > 0.5 ? 0.0 : 1.0 - 2.0 * r;
        case 9: return cubeFactor(x, e) * cubeFactor(y, e) * cubeFactor(z, e);
        case 10: return cone(x, y, z + 0.5, 5.0);
        // The apex sits on the -z face; at (0, 0, 0.5) the result is 5 * sin(atan(1/2)), about
        // 2.24, which density() clamps to 1.
        case 11: return cone(2.0 * x, 2.0 * y, 2.0 * std::fabs(z), 2.5);
        default: return 0.0;
    }
}

}  // namespace

TexMayaFluidProceduralParams::TexMayaFluidProceduralParams() {
    addParamInt("type", 1, PARAM_SINGLE,
                "0 : constant(1.0); 1 : X gradient; 2 : Y gradient; 3 : Z gradient; 4 : center gradient; 5 : -X "
                "gradient; 6 : -Y gradient; 7 : -Z gradient; 8 : sphere; 9 : cube; 10 : cone; 11 : double cone;");
    addParamFloat("edge_fade_out", 0.0f, PARAM_SINGLE,
                  "Since the cube drop-off shape is computed a little differently, we need this here for this "
                  "particular case.");
}

TexMayaFluidProcedural::TexMayaFluidProcedural(QuilPluginDesc* desc) : QuilPlugin(desc) {
    getParameterList()->setParamCache("type", &type);
    getParameterList()->setParamCache("edge_fade_out", &edgeFadeOut);
}

PluginInterface* TexMayaFluidProcedural::getInterface(InterfaceID id) {
    if (id == MayaFluidTextureInterface::interfaceID) return static_cast<MayaFluidTextureInterface*>(this);
    return QuilPlugin::getInterface(id);
}

double TexMayaFluidProcedural::density(int type, float edgeFadeOut, const TracePoint& p) {
    if (!insideContainer(p.x) || !insideContainer(p.y) || !insideContainer(p.z)) return 0.0;
    if (type == 0) return 1.0;
    const double v = shape(type, edgeFadeOut, p.x, p.y, p.z);
    if (std::isnan(v)) return 0.0;
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

}  // namespace QUtils
