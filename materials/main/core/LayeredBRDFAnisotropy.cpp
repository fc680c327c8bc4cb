// The anisotropic frame of the layered BRDF's shaded side: tangents from an object axis or a
// UVW generator, rotated, scaled apart by the anisotropy (su * sv = 1), with the world-space
// stretch they make and the inverses, all formed by cofactors over the determinant.
#include <cmath>

#include "geometry/hair/OrthonormalBasis.h"
#include "materials/main/core/LayeredBRDF.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/ObjectShadeInstance.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

namespace {

// Set on the context's ray flags while the UVW generator answers its transform.
constexpr int uvwTransformQuery = 0x40000000;

// The object axis of anisotropy_axis 0 (x), 1 (y) or 2 (z); any other value has no axis of its
// own and is taken as z, so that nothing indexes outside the vector.
Vector objectAxis(int axis) {
    Vector a;
    a[axis >= 0 && axis <= 2 ? axis : 2] = 1.0f;
    return a;
}

void normalizeLong(Vector& v) {
    if (v.length() > 1e-12f) v.makeNormalized();
}

}  // namespace

void LayeredBRDFBase::anisotropicTangents(const Vector& n, Vector& u, Vector& v) {
    QuilContext& sc = *context;
    if (params.anisotropyDerivation == 0) {
        Vector a = objectAxis(params.anisotropyAxis);
        auto* instance =
            static_cast<ObjectShadeInstance*>(PluginBase::getInterface(sc.shadeInstance, ObjectShadeInstanceID));
        if (instance) a = instance->objectToWorldVector(sc, a);
        u = cross(n, a);
        v = cross(u, n);
        return;
    }
    bool valid = false;
    Transform t;
    if (params.uvwgen) {
        const int kept = sc.rayFlags;
        sc.rayFlags |= uvwTransformQuery;
        t = params.uvwgen->getUVWTransform(sc, &valid);
        sc.rayFlags = kept;
    }
    if (!valid) {
        u = Vector(1.0f, 0.0f, 0.0f);
        v = Vector(0.0f, 1.0f, 0.0f);
        return;
    }
    Matrix m = t.m;
    invertMatrix(m);  // a singular basis becomes all zeros
    u = cross(n, m[1]);
    v = cross(n, u);
}

void LayeredBRDFBase::setupAnisotropicFrame() {
    const Vector& n = params.normal;
    const float a = params.anisotropy;
    if (std::fabs(a) < 1e-12f || std::fabs(a) >= 0.999999f) {
        anisoFrame = frameFromNormal(n);
        anisoFrameInverse = anisoFrame;
        anisoFrameInverse.makeTranspose();
        anisoStretch = anisoStretchInverse = Matrix(1.0f);
        return;
    }
    Vector u, v;
    anisotropicTangents(n, u, v);
    normalizeLong(u);
    normalizeLong(v);
    if (params.anisotropyRotation != 0.0f) {
        const float theta = params.anisotropyRotation * 3.1415927f / 180.0f;
        const float c = std::cos(theta), s = std::sin(theta);
        const Vector rotatedU = u * c - v * s;
        v = v * c + u * s;
        u = rotatedU;
    }
    // Tangents that span no plane apart from the normal (too short, or, for the fixed UVW
    // tangents, coplanar with it) leave the frame without an inverse: take the normal's basis.
    const Vector uv = cross(u, v);
    if (uv.lengthSqr() < 1e-6f || std::fabs(dot(uv, n)) < 1e-6f) makeOrthonormalBasis(n, u, v);

    const float su = a <= 0.0f ? 1.0f + a : 1.0f / (1.0f - a);
    const float sv = a <= 0.0f ? 1.0f / (1.0f + a) : 1.0f - a;
    Matrix unscaledInverse(u, v, n);
    invertMatrix(unscaledInverse);
    anisoFrame = Matrix(u * su, v * sv, n);
    anisoFrameInverse = anisoFrame;
    invertMatrix(anisoFrameInverse);
    anisoStretch = anisoFrame * unscaledInverse;
    anisoStretchInverse = anisoStretch;
    invertMatrix(anisoStretchInverse);
}

}  // namespace QUtils
