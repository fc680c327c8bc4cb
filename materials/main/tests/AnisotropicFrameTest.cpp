// The anisotropic frame of the layered BRDF's shaded side: tangents from an object axis (through
// the shade instance's object-to-world directions) or from a UVW generator's basis, the rotation,
// the scales of positive and negative anisotropy, the isotropic limits, and the frames that
// would have no inverse.
#include <cmath>

#include "LayeredHit.h"
#include "geometry/hair/OrthonormalBasis.h"

namespace anisotropic_frame_test {

using namespace QUtils;
using quiltest::LayeredHit;

void expectVector(const Vector& actual, const Vector& expected, float tolerance = 1e-6f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void expectIdentity(const Matrix& m) {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(m[c][r], c == r ? 1.0f : 0.0f, 1e-5f) << c << r;
}

// The frame with unscaled tangents u, v around n: both inverses undo their matrices, and the
// stretch scales u by su, v by sv and keeps n.
void expectFrame(const LayeredBRDFBase& b, const Vector& u, const Vector& v, const Vector& n, float su, float sv) {
    expectVector(b.anisoFrame[0], u * su);
    expectVector(b.anisoFrame[1], v * sv);
    expectVector(b.anisoFrame[2], n);
    expectIdentity(b.anisoFrame * b.anisoFrameInverse);
    expectIdentity(b.anisoStretch * b.anisoStretchInverse);
    expectVector(b.anisoStretch * u, u * su, 1e-5f);
    expectVector(b.anisoStretch * v, v * sv, 1e-5f);
    expectVector(b.anisoStretch * n, n, 1e-5f);
}

const Vector x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f), z(0.0f, 0.0f, 1.0f);

// A shade instance whose object is turned a quarter about z: object x is world y.
class QuarterTurnInstance : public IdentityShadeInstance {
public:
    Vector objectToWorldVector(QuilContext&, const Vector& v) override { return Vector(-v.y, v.x, v.z); }
};

// A UVW generator that remembers the ray flags its transform query saw.
class WatchedUVWGen : public FixedUVWGen {
public:
    using FixedUVWGen::FixedUVWGen;
    Transform getUVWTransform(QuilContext& rc, bool* valid) override {
        flagsSeen = rc.rayFlags;
        return FixedUVWGen::getUVWTransform(rc, valid);
    }
    int flagsSeen = 0;
};

TEST(LayeredBRDFFrame, ObjectAxisTangentsAndTheirScales) {
    const struct {
        const char* what;
        float anisotropy;
        float rotation;  // turns
        Vector u, v;
        float su, sv;
    } cases[] = {
        // Axis x around the normal z: U = z x x = y, V = U x z = x.
        {"anisotropy 0.5 stretches along U", 0.5f, 0.0f, y, x, 2.0f, 0.5f},
        {"anisotropy -0.5 stretches along V", -0.5f, 0.0f, y, x, 0.5f, 2.0f},
        {"a quarter turn swaps U and V with a sign", 0.5f, 0.25f, -x, y, 2.0f, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayeredHit h;
        h.set("anisotropy", ParamItem::fromFloat(c.anisotropy));
        h.set("anisotropy_rotation", ParamItem::fromFloat(c.rotation));
        h.set("anisotropy_axis", ParamItem::fromInt(0));
        LayeredBRDFBase* b = h.shade();
        ASSERT_NE(b, nullptr);
        expectFrame(*b, c.u, c.v, z, c.su, c.sv);
    }
}

TEST(LayeredBRDFFrame, AnisotropyOneEitherWayIsIsotropic) {
    for (float a : {1.0f, -1.0f, 0.0f}) {
        SCOPED_TRACE(a);
        LayeredHit h;
        h.set("anisotropy", ParamItem::fromFloat(a));
        LayeredBRDFBase* b = h.shade();
        ASSERT_NE(b, nullptr);
        Vector u, v;
        makeOrthonormalBasis(z, u, v);
        expectFrame(*b, u, v, z, 1.0f, 1.0f);
        EXPECT_EQ(b->anisoStretch[0], x);
        EXPECT_EQ(b->anisoStretchInverse[2], z);
    }
}

TEST(LayeredBRDFFrame, TheObjectAxisTurnsWithTheShadeInstance) {
    LayeredHit h;
    QuarterTurnInstance instance;
    h.sc.shadeInstance = &instance;
    h.set("anisotropy", ParamItem::fromFloat(0.5f));
    h.set("anisotropy_axis", ParamItem::fromInt(0));
    LayeredBRDFBase* b = h.shade();
    ASSERT_NE(b, nullptr);
    // Object x is world y: U = z x y = -x, V = U x z = y.
    expectFrame(*b, -x, y, z, 2.0f, 0.5f);
}

// An axis outside 0 to 2 has none of its own: it is the z axis.
TEST(LayeredBRDFFrame, AnAxisOutsideTheVectorIsZ) {
    for (int axis : {2, 3, -1, 1000}) {
        SCOPED_TRACE(axis);
        LayeredHit h;
        h.sc.bumpedNormal = h.sc.geomNormal = x;
        h.sc.rayDir = -x;
        h.set("anisotropy", ParamItem::fromFloat(0.5f));
        h.set("anisotropy_axis", ParamItem::fromInt(axis));
        LayeredBRDFBase* b = h.shade();
        ASSERT_NE(b, nullptr);
        // U = x x z = -y, V = U x x = z.
        expectFrame(*b, -y, z, x, 2.0f, 0.5f);
    }
}

TEST(LayeredBRDFFrame, UVWGeneratorTangents) {
    // Basis diag(2, 4, 1): its inverse's second column is (0, 0.25, 0); U = z x that = -x
    // (normalised), V = z x U = -y.
    Transform basis(Matrix(Vector(2.0f, 0.0f, 0.0f), Vector(0.0f, 4.0f, 0.0f), z), Vector());
    WatchedUVWGen gen(basis);
    LayeredHit h;
    h.set("anisotropy", ParamItem::fromFloat(0.5f));
    h.set("anisotropy_derivation", ParamItem::fromInt(1));
    h.set("anisotropy_uvwgen", ParamItem::fromPlugin(&gen));
    h.sc.rayFlags = 0x2;
    LayeredBRDFBase* b = h.shade();
    ASSERT_NE(b, nullptr);
    expectFrame(*b, -x, -y, z, 2.0f, 0.5f);
    EXPECT_EQ(gen.flagsSeen, 0x40000002);
    EXPECT_EQ(h.sc.rayFlags, 0x2);  // restored

    gen.valid = false;  // an invalid answer: the fixed tangents x and y
    b = h.shade();
    ASSERT_NE(b, nullptr);
    expectFrame(*b, x, y, z, 2.0f, 0.5f);
}

// Frames that would have no inverse take the normal's own basis: the fixed tangents x and y
// with a normal in their plane, and a singular UVW basis (whose inverse is all zeros).
TEST(LayeredBRDFFrame, FramesWithoutAnInverseTakeTheNormalsBasis) {
    FixedUVWGen singular(Transform(0));
    const struct {
        const char* what;
        PluginBase* gen;
        Vector n;
    } cases[] = {
        {"fixed tangents coplanar with the normal", nullptr, x},
        {"fixed tangents coplanar with a tilted normal", nullptr, normalize(Vector(1.0f, 1.0f, 0.0f))},
        {"singular UVW basis", &singular, z},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayeredHit h;
        h.sc.bumpedNormal = h.sc.geomNormal = c.n;
        h.sc.rayDir = -c.n;
        h.set("anisotropy", ParamItem::fromFloat(-0.5f));
        h.set("anisotropy_derivation", ParamItem::fromInt(1));
        if (c.gen) h.set("anisotropy_uvwgen", ParamItem::fromPlugin(c.gen));
        LayeredBRDFBase* b = h.shade();
        ASSERT_NE(b, nullptr);
        Vector u, v;
        makeOrthonormalBasis(c.n, u, v);
        expectFrame(*b, u, v, c.n, 0.5f, 2.0f);
    }
}

}  // namespace anisotropic_frame_test
