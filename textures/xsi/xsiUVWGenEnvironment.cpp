// xsiUVWGenEnvironment: uvw from the direction of the ray that reaches the shading point, for
// environment and reflection maps: spherical (latitude-longitude), cylindrical, and three
// layouts of the six faces of a cube (a strip, a sideways cross and a cross).
//
// A matrix is three columns c0, c1, c2; v * M is the row product (c0 . v, c1 . v, c2 . v). Both
// the direction and the uvw transform are applied as row products.
#include <algorithm>
#include <cmath>

#include "framework/texture/QuilTexture.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "textures/xsi/XsiDescriptors.h"

using namespace QUtils;

namespace {

enum MappingType { Spherical = 0, Cylindrical = 1, CubicStrip = 2, CubicCrossSideways = 3, CubicCross = 4 };

const float twoPi = 6.2831855f, pi = 3.1415927f;

float fraction(float x) { return x - float(std::floor(double(x))); }

// v * M with the products in double precision.
Vector rowProduct(const Vector& v, const Matrix& m) {
    Vector r;
    for (int i = 0; i < 3; ++i)
        r[i] = float(double(v.x) * m[i].x + double(v.y) * m[i].y + double(v.z) * m[i].z);
    return r;
}

struct CubeHit {
    float u, v;
    int face;  // -1: no face
};

// The face of a cube of size s centred at the origin through which the ray from o along p
// leaves, and the face-local (u, v). Faces are tried +x, -x, -y, +y, +z, -z; an axis along which
// p is (nearly) zero is skipped.
CubeHit intersectCube(const Vector& o, Vector p, const Vector& s) {
    const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    if (length > 1e-12f) p = p / length;
    const Vector e = s * 0.5f;
    const auto coord = [&](float x, int k) { return (x / e[k] + 1.0f) / 2.0f; };
    // Plane of axis k at side (+1 or -1): the hit point when the ray leaves through it.
    const auto leaves = [&](int k, float side, Vector& h) {
        if (side * p[k] <= 0.0f) return false;
        const float t = (side * e[k] - o[k]) / p[k];
        if (!(t >= 0.0f)) return false;
        h = o + p * t;
        for (int a = 0; a < 3; ++a)
            if (a != k && !(h[a] >= -e[a] && h[a] <= e[a])) return false;
        return true;
    };
    Vector h;
    if (std::fabs(p.x) >= 1e-6f) {
        if (leaves(0, 1.0f, h)) return {coord(h.z, 2), coord(h.y, 1), 1};
        if (leaves(0, -1.0f, h)) return {1.0f - coord(h.z, 2), coord(h.y, 1), 0};
    }
    if (std::fabs(p.y) >= 1e-6f) {
        if (leaves(1, -1.0f, h)) return {1.0f - coord(h.x, 0), coord(h.z, 2), 5};
        if (leaves(1, 1.0f, h)) return {1.0f - coord(h.x, 0), 1.0f - coord(h.z, 2), 4};
    }
    if (std::fabs(p.z) >= 1e-6f) {
        if (leaves(2, 1.0f, h)) return {1.0f - coord(h.x, 0), coord(h.y, 1), 2};
        if (leaves(2, -1.0f, h)) return {coord(h.x, 0), coord(h.y, 1), 3};
    }
    return {0.0f, 0.0f, -1};
}

// The angle of (x, y) in [0, 2 pi).
float polarAngle(float x, float y) {
    if (x == 0.0f) return y >= 0.0f ? 1.5707963705062866f : 4.71238899230957f;
    if (y >= 0.0f) return x > 0.0f ? std::atan(y / x) : pi - std::atan(y / -x);
    return x > 0.0f ? twoPi - std::atan(-y / x) : std::atan(y / x) + pi;
}

}  // namespace

class xsiUVWGenEnvironment : public QuilUVWGen {
public:
    explicit xsiUVWGenEnvironment(QuilPluginDesc* desc) : QuilUVWGen(desc), uvwTransform(1), directionMatrix(1.0f) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("uvw_matrix", &directionMatrix);
        params->setParamCache("uvw_transform", &uvwTransform);
        params->setParamCache("mapping_type", &mappingType);
    }

    void frameBegin(QuilRenderer* renderer) override {
        QuilPluginInterface::frameBegin(renderer);
        if (mappingType >= 0 && mappingType <= 5) return;
        mappingType = -1;
        ProgressCallback* progress = renderer ? renderer->getSequenceData()->progress : nullptr;
        if (progress) progress->error("[xsiUVWGenEnvironment] Unknown mapping type");
    }

    Vector getUVW(QuilContext& rc, bool* valid) override {
        return mapDirection(rowProduct(rc.rayDir, directionMatrix), *valid);
    }

    // The extent over the ray's direction differentials, each side mapped.
    Vector getUVWDerivBox(QuilContext& rc, bool* valid) override {
        const Vector plusX = mapDirection(rowProduct(rc.rayDir + rc.dDdx, directionMatrix), *valid);
        const Vector minusX = mapDirection(rowProduct(rc.rayDir - rc.dDdx, directionMatrix), *valid);
        const Vector plusY = mapDirection(rowProduct(rc.rayDir + rc.dDdy, directionMatrix), *valid);
        const Vector minusY = mapDirection(rowProduct(rc.rayDir - rc.dDdy, directionMatrix), *valid);
        const Vector e1 = plusX - minusX, e2 = plusY - minusY;
        Vector box;
        for (int i = 0; i < 3; ++i)
            box[i] = std::max({0.0f, e1[i], e2[i]}) - std::min({0.0f, e1[i], e2[i]});
        return box;
    }

    Transform getUVWTransform(QuilContext& rc, bool* valid) override {
        *valid = true;
        return Transform(1);
    }

private:
    Vector mapDirection(const Vector& d, bool& valid) const {
        valid = false;
        const Vector zero(0.0f, 0.0f, 0.0f);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (length == 0.0f || mappingType < Spherical || mappingType > CubicCross) return zero;
        const Matrix& a = uvwTransform.m;
        const Vector offset = uvwTransform.offs.toVector();
        const Vector o = rowProduct(offset, a);
        switch (mappingType) {
            case Spherical: return spherical(rowProduct(d + offset, a), length, valid);
            case Cylindrical: return cylindrical(rowProduct(Vector(d.x, -d.z, d.y), a), o, valid);
            default: return cubic(intersectCube(o, rowProduct(d, a), Vector(1.0f, 1.0f, 1.0f)), valid);
        }
    }

    static Vector spherical(const Vector& p, float length, bool& valid) {
        const float u0 = p.x != 0.0f || p.z != 0.0f ? -std::atan2(p.x, p.z) / twoPi : 0.0f;
        // The offset can take the point off the unit sphere of the direction's length.
        const float s = std::min(1.0f, std::max(-1.0f, p.y / length));
        valid = true;
        return Vector(fraction(u0), std::asin(s) / pi + 0.5f, 0.0f);
    }

    // The ray from o along a against the cylinder x^2 + y^2 = 1, -1 <= z <= 1.
    static Vector cylindrical(const Vector& a, const Vector& o, bool& valid) {
        const Vector miss(0.0f, 0.0f, 0.0f);
        const float s = a.x * a.x + a.y * a.y;
        if (s == 0.0f) return miss;
        const float b = 2.0f * (a.x * o.x + a.y * o.y) / s;
        const float disc = b * b / 4.0f - (o.x * o.x - 1.0f + o.y * o.y) / s;
        if (disc < 0.0f) return miss;
        const float root = std::sqrt(disc);
        const float t1 = -b / 2.0f + root, t2 = -b / 2.0f - root;
        if (t1 < 0.0f) return miss;
        float t = t2 >= 0.0f ? t2 : t1;
        const float second = t2 >= 0.0f ? t1 : t2;
        float h = a.z * t + o.z;
        if (h < -1.0f || h > 1.0f) {
            if (second < 0.0f) return miss;
            t = second;
            h = a.z * t + o.z;
            if (h < -1.0f || h > 1.0f) return miss;
        }
        const float theta = polarAngle(o.x + a.x * t, o.y + a.y * t);
        if (theta < 0.0f || theta > 6.2831854820251465f) return miss;
        valid = true;
        return Vector(theta * 0.15915493667125702f, (h + 1.0f) * 0.5f, 0.0f);
    }

    Vector cubic(const CubeHit& r, bool& valid) const {
        // A ray that leaves through no face (its origin moved outside the cube) has no uvw.
        if (r.face < 0) return Vector(0.0f, 0.0f, 0.0f);
        valid = true;
        if (mappingType == CubicStrip) return Vector((float(r.face) + 1.0f - fraction(r.u)) / 6.0f, fraction(r.v), 0.0f);
        if (mappingType == CubicCrossSideways) {
            static const float offsets[6][2] = {{0.0f, 0.33333334f}, {0.5f, 0.33333334f},  {0.25f, 0.33333334f},
                                                {0.75f, 0.33333334f}, {0.25f, 0.6666667f}, {0.25f, 0.0f}};
            return Vector((1.0f - fraction(r.u)) * 0.25f + offsets[r.face][0],
                          fraction(r.v) * 0.33333334f + offsets[r.face][1], 0.0f);
        }
        static const float offsets[6][2] = {{0.6666667f, 0.5f},  {0.0f, 0.5f},         {0.33333334f, 0.5f},
                                            {0.33333334f, 0.0f}, {0.33333334f, 0.75f}, {0.33333334f, 0.25f}};
        float a = fraction(r.u), b = fraction(r.v);
        if (r.face == 3) {
            a = 1.0f - a;
            b = 1.0f - b;
        }
        return Vector(a * 0.33333334f + offsets[r.face][0], b * 0.25f + offsets[r.face][1], 0.0f);
    }

    TraceTransform uvwTransform;
    Matrix directionMatrix;
    int mappingType = 1;
};

xsiUVWGenEnvironmentDesc::xsiUVWGenEnvironmentDesc()
    : XsiPluginDesc(2009061543, "xsiUVWGenEnvironment", TextureInterfaceIDs::UVWGen) {
    params.addParamMatrix("uvw_matrix", Matrix(1.0f), -1, "Transformation of the input directions");
    params.addParamTransform("uvw_transform", 0, Transform(1), -1, "Transformation of the resulting UVW coordinates");
    params.addParamInt("mapping_type", 1, -1,
                       "spherical(0), cylindrical(1), cubic strip(2), cubic cross sideways(3), cubic cross(4)");
    publish(params);
}

Plugin* xsiUVWGenEnvironmentDesc::newPlugin(PluginBase*) { return new xsiUVWGenEnvironment(this); }
