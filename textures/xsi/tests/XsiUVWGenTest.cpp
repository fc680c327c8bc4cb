// The XSI UVW generators through the host: the map-channel generator's alternate tiling, its
// own wrap, crop and coverage, its sources and cache; the environment generator's spherical,
// cylindrical and cube mappings. Expected coordinates are worked out by hand from the mappings.
#include <cmath>

#include <gtest/gtest.h>

#include "framework/tests/texture/TextureTestScene.h"
#include "qutils/MappedSurface.h"
#include "qutils/ProgressCallback.h"

using namespace QUtils;

namespace {

// Shared base for both generators' tests. Parameters and connections are set on gen first, then
// begin starts a frame, and only then are contexts made and uvw() queried.
struct GeneratorScene : TextureTestScene {
    explicit GeneratorScene(const char* plugin) {
        // The library is loaded before create, since the plug-in class asked for by name comes
        // from it.
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexXSI.so");
        gen = create(plugin);
    }
    UVWGenInterface* uvw() { return uvwGenOf(gen); }
    // Counts error-level messages whose whole text equals the argument, so a message that merely
    // contains it does not count. Nothing here empties the log, so the count adds up over several
    // begin calls on one scene.
    int errors(const char* text) {
        int n = 0;
        for (const auto& m : host.getLog().getMessages())
            if (m.level == ProgressCallback::Error && m.text == text) ++n;
        return n;
    }
    Plugin* gen;
};

// The map-channel generator reading the fixture generator, whose uvw origin is the context's
// single-precision point; the shading point stays at the reference point, so getUVW answers
// the processed origin.
struct ChannelScene : GeneratorScene {
    ChannelScene() : GeneratorScene("xsiUVWGenChannel") {
        source = create("UVWGenFixture");
        connect(gen, "uvwgen", source);
    }
    // Each call builds its own context, so a result cached for an earlier point is not reused. The
    // validity flag goes back through the reference and the processed origin is the return value.
    Vector at(const Vector& origin, bool& valid) {
        QuilContext rc = context();
        rc.shadePointF = origin;
        return uvw()->getUVW(rc, &valid);
    }
    Plugin* source;
};

// One row describes a single axis; the test applies it to u and then to v, so u and expected stand
// for whichever axis is under test.
struct WrapCase {
    const char* what;
    // wrapMode 1 means tiles from 0 to 1, and 0 means tiles centred on 0, from -0.5 to 0.5. wrap
    // is 0 for off, 1 for repeat and 2 for mirror, and the rows expect mirror to act in centred
    // tiles only.
    int wrapMode, wrap, crop;
    // Scales the position inside the tile, not the raw coordinate. In centred tiles 1.2 lies 0.7
    // into its tile, so coverage 0.5 gives 0.7 * 0.5 - 0.5 = -0.15.
    float coverage;
    int alternate;
    float u;
    // The flag can be false while expected is still a real coordinate: an out-of-range lookup is
    // expected to return its computed value as well.
    bool valid;
    float expected;
};

TEST(xsiUVWGenChannel, AlternateWrapCropAndCoverage) {
    // With coverage 3 the fraction of the coordinate is multiplied by 3 and the whole part picks
    // the repeat: 0.8 gives 2.4, repeat 2, fraction 0.4, flipped to 0.6. Even repeats flip and odd
    // ones stay. At coverage 1 in integer tiles each tile is its own repeat 0, so each one flips.
    // Crop judges the coordinate before coverage: 1.5 at coverage 0.5 becomes 0.75, inside the
    // tile, yet is invalid. Without wrapping the flip is 1 - x, so 1.5 becomes -0.5.
    const WrapCase cases[] = {
        {"integer tiles, alternate: every tile flipped", 1, 1, 0, 1.0f, 1, 2.3f, true, 0.7f},
        {"integer tiles, alternate, negative", 1, 1, 0, 1.0f, 1, -0.25f, true, 0.25f},
        {"integer tiles, no alternate", 1, 1, 0, 1.0f, 0, 2.3f, true, 0.3f},
        {"integer tiles, no wrap", 1, 0, 0, 1.0f, 0, 2.3f, true, 2.3f},
        {"coverage 3, repeat 0 flipped", 1, 0, 0, 3.0f, 1, 0.1f, true, 0.7f},
        {"coverage 3, repeat 1 kept", 1, 0, 0, 3.0f, 1, 0.4f, true, 0.2f},
        {"coverage 3, repeat 2 flipped", 1, 0, 0, 3.0f, 1, 0.8f, true, 0.6f},
        {"coverage 3, next tile", 1, 0, 0, 3.0f, 1, 1.1f, true, 0.7f},
        {"coverage 3 wraps whatever the wrap setting", 1, 0, 0, 3.0f, 0, 2.4f, true, 0.2f},
        {"coverage 0.5", 1, 0, 0, 0.5f, 0, 0.6f, true, 0.3f},
        {"coverage 0.5 cropped", 1, 0, 1, 0.5f, 0, 1.5f, false, 0.75f},
        {"half tiles, alternate, even tile", 0, 1, 0, 1.0f, 1, 0.25f, true, -0.25f},
        {"half tiles, alternate, odd tile", 0, 1, 0, 1.0f, 1, 1.25f, true, 0.25f},
        {"half tiles, no wrap", 0, 0, 0, 1.0f, 0, 1.25f, true, 1.25f},
        {"half tiles, coverage multiplies", 0, 0, 0, 0.5f, 0, 1.2f, true, -0.15f},
        {"half tiles, coverage 2 leaves the tile", 0, 0, 0, 2.0f, 0, 0.4f, false, 1.3f},
        {"crop, integer tiles", 1, 1, 1, 1.0f, 0, 1.5f, false, 1.5f},
        {"crop, integer tiles, alternate", 1, 1, 1, 1.0f, 1, 1.5f, false, -0.5f},
        {"crop inside", 1, 1, 1, 1.0f, 0, 0.5f, true, 0.5f},
        {"crop, half tiles", 0, 0, 1, 1.0f, 0, 0.6f, false, 0.6f},
        {"mirror in half tiles", 0, 2, 0, 1.0f, 0, -0.3f, true, 0.3f},
        {"mirror in half tiles, rising", 0, 2, 0, 1.0f, 0, 0.4f, true, 0.4f},
        {"no mirror in integer tiles", 1, 2, 0, 1.0f, 0, -0.3f, true, -0.3f},
        {"no mirror in integer tiles, beyond", 1, 2, 0, 1.0f, 0, 1.3f, true, 1.3f},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (int axis : {0, 1}) {
            // A new scene for each axis keeps the settings of the u run from reaching the v run.
            ChannelScene s;
            const char* names[2][4] = {{"wrap_u", "crop_u", "u_alternate", ""}, {"wrap_v", "crop_v", "v_alternate", ""}};
            s.setInt(s.gen, "wrap_mode", c.wrapMode);
            s.setInt(s.gen, names[axis][0], c.wrap);
            s.setInt(s.gen, names[axis][1], c.crop);
            s.setInt(s.gen, names[axis][2], c.alternate);
            // The axis not under test stays at origin 0 with coverage 1, so the row's values alone
            // decide the result.
            Vector coverage(1.0f, 1.0f, 1.0f), origin(0.0f, 0.0f, 0.0f);
            coverage[axis] = c.coverage;
            origin[axis] = c.u;
            s.set(s.gen, "coverage", ParamItem::fromVector(coverage));
            s.begin();
            // Starts as the opposite of the expected flag, so a generator that never writes it
            // fails the check.
            bool valid = !c.valid;
            const Vector uvw = s.at(origin, valid);
            EXPECT_EQ(valid, c.valid) << "axis " << axis;
            // The tolerance leaves room for float rounding in steps such as 0.8 * 3 - 2, where
            // taking off the whole part loses leading digits.
            EXPECT_NEAR(uvw[axis], c.expected, 1e-5f) << "axis " << axis;
        }
    }
}

// w has no alternation: with wrap in integer tiles it is the fraction, unflipped.
TEST(xsiUVWGenChannel, WDoesNotAlternate) {
    ChannelScene s;
    s.setInt(s.gen, "wrap_mode", 1);
    s.setInt(s.gen, "wrap_w", 1);
    // Alternation is switched on for the other two axes to show that it does not leak into w: a
    // flipped 2.25 would read 0.75 instead of 0.25.
    s.setInt(s.gen, "u_alternate", 1);
    s.setInt(s.gen, "v_alternate", 1);
    s.begin();
    bool valid = false;
    EXPECT_NEAR(s.at(Vector(0.0f, 0.0f, 2.25f), valid).z, 0.25f, 1e-6f);
}

// No source and no shade data: the identity basis at origin 0.
TEST(xsiUVWGenChannel, IdentityWithoutSource) {
    GeneratorScene s("xsiUVWGenChannel");
    // A colour texture is not a generator: it is not read.
    s.connect(s.gen, "uvwgen", s.create("TexFixtureCommon"));
    s.begin();
    QuilContext rc = s.context();
    // The expected coordinate is the shading point less the reference point: (1.5 - 0.5, -2 - 1,
    // 3.25 - 0.25) = (1, -3, 3). These values are exact in binary, so the comparisons need no
    // tolerance.
    rc.shadePoint = TracePoint(1.5, -2.0, 3.25);
    rc.uvwRefPoint = TracePoint(0.5, 1.0, 0.25);
    bool valid = false;
    EXPECT_EQ(s.uvw()->getUVW(rc, &valid), Vector(1.0f, -3.0f, 3.0f));
    EXPECT_TRUE(valid);
    // The transform carries the basis and origin only; the offset of the shading point from the
    // reference point shows up in getUVW, not here.
    const Transform t = s.uvw()->getUVWTransform(rc, &valid);
    EXPECT_EQ(t.m, Matrix(1.0f));
    EXPECT_EQ(t.offs, Vector(0.0f, 0.0f, 0.0f));
    auto* coords = static_cast<TextureVectorInterface*>(outputOf(s.gen, "uvw_coords"));
    // Stops the test before a null output is dereferenced below.
    ASSERT_NE(coords, nullptr);
    EXPECT_EQ(coords->getTexVector(rc), Vector(1.0f, -3.0f, 3.0f));
}

// A surface whose channel k maps with basis 2 and origin (k, 0, 0); counts its calls.
class ChannelSurface : public MappedSurface {
public:
    Transform getUVWTransform(const QuilContext&, int channel) override {
        ++calls;
        // The channel number goes into the offset, so asking for the wrong channel changes x in
        // the results.
        return Transform(Matrix(2.0f), Vector(float(channel), 0.0f, 0.0f));
    }
    int calls = 0;
};

// The surface is reached through the context's shade data, not through a connected source. Channel
// 3 gives basis 2 and origin (3, 0, 0), so the point (1, 0.5, 0) maps to (2 + 3, 1, 0) = (5, 1,
// 0).
TEST(xsiUVWGenChannel, SurfaceChannelAndCache) {
    GeneratorScene s("xsiUVWGenChannel");
    s.setInt(s.gen, "uvw_channel", 3);
    s.begin();
    ChannelSurface surface;
    PluginBase shadeData;
    shadeData.addInterface(&surface, 0);
    QuilContext rc = s.context();
    rc.shadeData = &shadeData;
    rc.shadePoint = TracePoint(1.0, 0.5, 0.0);
    bool valid = false;
    EXPECT_EQ(s.uvw()->getUVW(rc, &valid), Vector(5.0f, 1.0f, 0.0f));
    EXPECT_TRUE(valid);
    // The same shading point again, through each query: the cached result.
    EXPECT_EQ(s.uvw()->getUVWTransform(rc, &valid).offs, Vector(3.0f, 0.0f, 0.0f));
    EXPECT_EQ(s.uvw()->getUVW(rc, &valid), Vector(5.0f, 1.0f, 0.0f));
    // Three queries on one context, of two kinds, must cost a single call to the surface.
    EXPECT_EQ(surface.calls, 1);
    // A new context counts as a new shading point and must reach the surface again. Only the call
    // count matters here, so the returned coordinate is ignored.
    QuilContext next = s.context();
    next.shadeData = &shadeData;
    s.uvw()->getUVW(next, &valid);
    EXPECT_EQ(surface.calls, 2);
}

// The uvw transform acts before the wrap, the final transform after it; the footprint's box
// comes from the transformed basis.
TEST(xsiUVWGenChannel, TransformsAroundTheWrap) {
    ChannelScene s;
    s.setInt(s.gen, "wrap_mode", 1);
    s.setInt(s.gen, "wrap_u", 1);
    // If this transform acted after the wrap, 0.3 would stay 0.3, become 1.1 and end at 1.2
    // instead of 0.2.
    s.set(s.gen, "uvw_transform", ParamItem::fromTransform(Transform(Matrix(2.0f), Vector(0.5f, 0.0f, 0.0f))));
    s.set(s.gen, "tex_transform", ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(0.1f, 0.0f, 0.0f))));
    s.begin();
    // 0.3 * 2 + 0.5 = 1.1, wrapped to 0.1, then + 0.1.
    QuilContext rc = s.context();
    rc.shadePointF = Vector(0.3f, 0.0f, 0.0f);
    rc.dPdx = Vector(1.0f, 0.0f, 0.0f);
    rc.dPdy = Vector(0.0f, -0.5f, 0.0f);
    bool valid = false;
    EXPECT_NEAR(s.uvw()->getUVW(rc, &valid).x, 0.2f, 1e-6f);
    EXPECT_TRUE(valid);
    // Basis 2 turns the derivatives into (2, 0, 0) and (0, -1, 0). The box holds extents, so the
    // negative step counts as 1, and wrapping the coordinate does not shrink it.
    EXPECT_EQ(s.uvw()->getUVWDerivBox(rc, &valid), Vector(2.0f, 1.0f, 0.0f));
}

TEST(xsiUVWGenChannel, MapChannelQueryCarriesTheChannel) {
    struct Query : MapChannelQuery {
        InterfaceID getInterfaceID() const override { return 0; }
        PluginBase* getPlugin() override { return nullptr; }
        int queryChannel(QuilContext&, int channel, int kind, void* data) override {
            // Answers with channel and kind in separate digits, 4 * 10 + 2 = 42, so swapped
            // arguments would show. The -1 reveals a data pointer that was not handed through
            // unchanged.
            return data == this ? channel * 10 + kind : -1;
        }
    } query;
    GeneratorScene s("xsiUVWGenChannel");
    s.setInt(s.gen, "uvw_channel", 4);
    s.begin();
    QuilContext rc = s.context();
    EXPECT_EQ(s.uvw()->queryMapChannel(rc, &query, 2, &query), 42);
    // Without a surface to ask, the answer is 0 and nothing is called.
    EXPECT_EQ(s.uvw()->queryMapChannel(rc, nullptr, 2, &query), 0);
}

// errors() compares whole strings, so this has to match the logged text exactly, bracketed prefix
// included.
const char* const unknownType = "[xsiUVWGenEnvironment] Unknown mapping type";

struct EnvironmentScene : GeneratorScene {
    explicit EnvironmentScene(int type) : GeneratorScene("xsiUVWGenEnvironment") { setInt(gen, "mapping_type", type); }
    // Only the ray direction is set, since these mappings look up by direction. It need not have
    // unit length; the cases use lengths such as 2 and 3.
    Vector at(const Vector& dir, bool& valid) {
        QuilContext rc = context();
        rc.rayDir = dir;
        return uvw()->getUVW(rc, &valid);
    }
};

struct DirectionCase {
    const char* what;
    // 0 is spherical, 1 cylindrical, 2 a strip of six faces, 3 a cross lying sideways (four
    // columns, three rows) and 4 an upright cross (three columns, four rows). 5 maps nothing but
    // is still a known type.
    int type;
    Vector dir;
    bool valid;
    Vector expected;
};

TEST(xsiUVWGenEnvironment, Mappings) {
    // Serves both as the zero input direction and as the uvw expected from a failed lookup.
    const Vector none(0.0f, 0.0f, 0.0f);
    const float third = 1.0f / 3.0f;
    // The cube has half size 0.5, so (1, 0.2, 0.4) leaves it at (0.5, 0.1, 0.2). The strip holds
    // its faces in the order -x, +x, +z, -z, +y, -y, each a sixth wide: the centre of +x is at 1.5
    // / 6 = 0.25. The cylinder's v is 0.5 plus half the height over the horizontal radius, so (1,
    // 0.5, 0) gives 0.75, while (1, 3, 0) passes the cap and fails.
    const DirectionCase cases[] = {
        {"spherical, +z", 0, Vector(0.0f, 0.0f, 1.0f), true, Vector(0.0f, 0.5f, 0.0f)},
        {"spherical, +x", 0, Vector(1.0f, 0.0f, 0.0f), true, Vector(0.75f, 0.5f, 0.0f)},
        {"spherical, -z", 0, Vector(0.0f, 0.0f, -2.0f), true, Vector(0.5f, 0.5f, 0.0f)},
        {"spherical, up", 0, Vector(0.0f, 1.0f, 0.0f), true, Vector(0.0f, 1.0f, 0.0f)},
        {"spherical, down", 0, Vector(0.0f, -3.0f, 0.0f), true, Vector(0.0f, 0.0f, 0.0f)},
        {"spherical, zero direction", 0, none, false, none},
        {"cylindrical, along the axis", 1, Vector(0.0f, 1.0f, 0.0f), false, none},
        {"cylindrical, +x", 1, Vector(1.0f, 0.0f, 0.0f), true, Vector(0.0f, 0.5f, 0.0f)},
        {"cylindrical, +z", 1, Vector(0.0f, 0.0f, 1.0f), true, Vector(0.75f, 0.5f, 0.0f)},
        {"cylindrical, -x", 1, Vector(-1.0f, 0.0f, 0.0f), true, Vector(0.5f, 0.5f, 0.0f)},
        {"cylindrical, rising", 1, Vector(1.0f, 0.5f, 0.0f), true, Vector(0.0f, 0.75f, 0.0f)},
        {"cylindrical, past the cap", 1, Vector(1.0f, 3.0f, 0.0f), false, none},
        {"strip, +x", 2, Vector(1.0f, 0.0f, 0.0f), true, Vector(0.25f, 0.5f, 0.0f)},
        {"strip, -x", 2, Vector(-1.0f, 0.0f, 0.0f), true, Vector(0.5f / 6.0f, 0.5f, 0.0f)},
        {"strip, +z", 2, Vector(0.0f, 0.0f, 1.0f), true, Vector(2.5f / 6.0f, 0.5f, 0.0f)},
        {"strip, -z", 2, Vector(0.0f, 0.0f, -1.0f), true, Vector(3.5f / 6.0f, 0.5f, 0.0f)},
        {"strip, +y", 2, Vector(0.0f, 1.0f, 0.0f), true, Vector(4.5f / 6.0f, 0.5f, 0.0f)},
        {"strip, -y", 2, Vector(0.0f, -1.0f, 0.0f), true, Vector(5.5f / 6.0f, 0.5f, 0.0f)},
        // +x at (h.y, h.z) = (0.1, 0.2): face (0.7, 0.6).
        {"strip, off centre", 2, Vector(1.0f, 0.2f, 0.4f), true, Vector((2.0f - 0.7f) / 6.0f, 0.6f, 0.0f)},
        {"sideways cross, +x", 3, Vector(1.0f, 0.0f, 0.0f), true, Vector(0.625f, 0.5f, 0.0f)},
        {"sideways cross, -x", 3, Vector(-1.0f, 0.0f, 0.0f), true, Vector(0.125f, 0.5f, 0.0f)},
        {"sideways cross, +y", 3, Vector(0.0f, 1.0f, 0.0f), true, Vector(0.375f, 0.5f * third + 2.0f * third, 0.0f)},
        {"sideways cross, -y", 3, Vector(0.0f, -1.0f, 0.0f), true, Vector(0.375f, 0.5f * third, 0.0f)},
        {"sideways cross, -z", 3, Vector(0.0f, 0.0f, -1.0f), true, Vector(0.875f, 0.5f, 0.0f)},
        {"cross, +x", 4, Vector(1.0f, 0.0f, 0.0f), true, Vector(0.5f * third, 0.625f, 0.0f)},
        {"cross, -x", 4, Vector(-1.0f, 0.0f, 0.0f), true, Vector(0.5f * third + 2.0f * third, 0.625f, 0.0f)},
        {"cross, +z", 4, Vector(0.0f, 0.0f, 1.0f), true, Vector(0.5f, 0.625f, 0.0f)},
        // Face -z is turned half round: (0.2, 0.3) on the face reads (0.8, 0.7).
        {"cross, -z", 4, Vector(-0.6f, -0.4f, -1.0f), true, Vector(0.8f * third + third, 0.7f * 0.25f, 0.0f)},
        {"cross, +y", 4, Vector(0.0f, 1.0f, 0.0f), true, Vector(0.5f, 0.875f, 0.0f)},
        {"type 5 maps nothing", 5, Vector(1.0f, 0.0f, 0.0f), false, none},
    };
    for (const DirectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        EnvironmentScene s(c.type);
        s.begin();
        // Seeded with the wrong answer, so the lookup has to write the flag itself.
        bool valid = !c.valid;
        const Vector uvw = s.at(c.dir, valid);
        EXPECT_EQ(valid, c.valid);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(uvw[i], c.expected[i], 2e-6f) << "component " << i;
    }
}

// The direction matrix, then the uvw transform, as row products.
TEST(xsiUVWGenEnvironment, Transforms) {
    // Columns (0, 0, 1), (0, 1, 0), (-1, 0, 0): the row product takes +z to +x.
    const Matrix turn(Vector(0.0f, 0.0f, 1.0f), Vector(0.0f, 1.0f, 0.0f), Vector(-1.0f, 0.0f, 0.0f));
    // Each parameter is tried alone and must turn the direction the same way, giving the spherical
    // result for +x.
    for (const char* param : {"uvw_matrix", "uvw_transform"}) {
        SCOPED_TRACE(param);
        EnvironmentScene s(0);
        // The character at index 4, just after "uvw_", tells the two names apart: m for the matrix
        // and t for the transform. Each needs its own parameter type.
        if (param[4] == 'm') s.set(s.gen, param, ParamItem::fromMatrix(turn));
        else s.set(s.gen, param, ParamItem::fromTransform(Transform(turn, Vector())));
        s.begin();
        bool valid = false;
        const Vector uvw = s.at(Vector(0.0f, 0.0f, 1.0f), valid);
        EXPECT_TRUE(valid);
        // Unturned, +z would give u = 0. A column product would take +z to -x instead of +x, so
        // this also fixes the multiplication order.
        EXPECT_NEAR(uvw.x, 0.75f, 1e-6f);
        EXPECT_NEAR(uvw.y, 0.5f, 1e-6f);
    }
}

// An offset that takes the ray origin off the cube or the point off the direction's sphere.
TEST(xsiUVWGenEnvironment, OffsetEdgeCases) {
    struct Case {
        const char* what;
        int type;
        Vector offset, dir;
        bool valid;
        Vector expected;
    };
    // For the cube types the offset moves the ray's origin: 5 is far beyond the half size 0.5, so
    // the lookup fails. With (0, 0.25, 0) the ray along +x leaves the cube at y = 0.25, which
    // gives v = 0.5 + 0.25 = 0.75 and leaves u at the face centre, 0.25.
    const Case cases[] = {
        {"strip, origin outside the cube", 2, Vector(5.0f, 0.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f), false, Vector()},
        {"sideways cross, origin outside the cube", 3, Vector(5.0f, 0.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f), false,
         Vector()},
        {"cross, origin outside the cube", 4, Vector(5.0f, 0.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f), false, Vector()},
        {"strip, origin moved inside", 2, Vector(0.0f, 0.25f, 0.0f), Vector(1.0f, 0.0f, 0.0f), true,
         Vector(0.25f, 0.75f, 0.0f)},
        // (0, 1, 0) + (0, 3, 0) over the direction's length 1: the sine is held at 1.
        {"spherical, past the pole", 0, Vector(0.0f, 3.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f), true,
         Vector(0.0f, 1.0f, 0.0f)},
        {"spherical, past the other pole", 0, Vector(0.0f, -3.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f), true,
         Vector(0.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnvironmentScene s(c.type);
        // The identity matrix leaves the direction alone, so the offset is the only thing under
        // test.
        s.set(s.gen, "uvw_transform", ParamItem::fromTransform(Transform(Matrix(1.0f), c.offset)));
        s.begin();
        bool valid = !c.valid;
        const Vector uvw = s.at(c.dir, valid);
        EXPECT_EQ(valid, c.valid);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(uvw[i], c.expected[i], 1e-6f) << "component " << i;
    }
}

// The box spans the uvw of the four offset directions, each mapped as getUVW maps it: with a
// sheared (non-symmetric) direction matrix too.
TEST(xsiUVWGenEnvironment, DerivBoxMatchesTheLookups) {
    // The shear tells the two product orders apart: as a row product (0.2, 0.1, 1) becomes (0.2,
    // 0.1, 1.06), as a column product it would be (0.5, 0.1, 1).
    const Matrix shear(Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f), Vector(0.3f, 0.0f, 1.0f));
    for (int type : {0, 2}) {
        for (bool sheared : {false, true}) {
            SCOPED_TRACE(testing::Message() << "type " << type << (sheared ? ", sheared" : ""));
            EnvironmentScene s(type);
            if (sheared) s.set(s.gen, "uvw_matrix", ParamItem::fromMatrix(shear));
            s.begin();
            QuilContext rc = s.context();
            // Chosen so that the four offset directions stay on the +z face of the strip and keep
            // x positive. At x = 0 the spherical u jumps between 0 and 1, and a difference taken
            // across that seam would be close to a whole turn.
            rc.rayDir = Vector(0.2f, 0.1f, 1.0f);
            rc.dDdx = Vector(0.05f, 0.0f, 0.0f);
            rc.dDdy = Vector(0.0f, 0.04f, 0.01f);
            bool valid = false;
            const Vector box = s.uvw()->getUVWDerivBox(rc, &valid);
            EXPECT_TRUE(valid);
            // The differences are central, from minus to plus the derivative, so each edge covers
            // twice the ray's derivative.
            const Vector e1 = s.at(rc.rayDir + rc.dDdx, valid) - s.at(rc.rayDir - rc.dDdx, valid);
            const Vector e2 = s.at(rc.rayDir + rc.dDdy, valid) - s.at(rc.rayDir - rc.dDdy, valid);
            for (int i = 0; i < 3; ++i) {
                // Zero takes part in both the maximum and the minimum, so the box also covers the
                // starting corner. Edges 0.1 and -0.2 give 0.1 + 0.2 = 0.3, while 0.1 and 0.2 give
                // 0.2 rather than their difference.
                const float expected = std::fmax(0.0f, std::fmax(e1[i], e2[i])) - std::fmin(0.0f, std::fmin(e1[i], e2[i]));
                EXPECT_FLOAT_EQ(box[i], expected) << "component " << i;
            }
            // Keeps the comparison from passing on a box that is zero everywhere.
            EXPECT_GT(box.x + box.y, 0.0f);
        }
    }
}

TEST(xsiUVWGenEnvironment, UnknownTypeIsReportedEachFrame) {
    struct Case {
        int type;
        int messagesPerFrame;
    };
    // 7 and -1 lie on either side of the known range and must be reported. 5 maps nothing yet
    // stays silent, and 0 is an ordinary working type.
    for (const Case& c : {Case{7, 1}, Case{-1, 1}, Case{5, 0}, Case{0, 0}}) {
        SCOPED_TRACE(c.type);
        EnvironmentScene s(c.type);
        s.begin();
        EXPECT_EQ(s.errors(unknownType), c.messagesPerFrame);
        s.begin();
        // The second begin must report again. The log still holds the first message, hence twice
        // the count.
        EXPECT_EQ(s.errors(unknownType), 2 * c.messagesPerFrame);
        bool valid = true;
        const Vector uvw = s.at(Vector(0.0f, 0.0f, 1.0f), valid);
        EXPECT_EQ(valid, c.type == 0);
        // Type 0 maps +z to (0, 0.5, 0), so the zero result is required of the other types only.
        if (c.type != 0) {
            EXPECT_EQ(uvw, Vector(0.0f, 0.0f, 0.0f));
        }
    }
}

TEST(xsiUVWGenEnvironment, TransformIsTheIdentity) {
    struct AnswersOne : MapChannelQuery {
        InterfaceID getInterfaceID() const override { return 0; }
        PluginBase* getPlugin() override { return nullptr; }
        // Answers 1 so that the 0 expected from queryMapChannel cannot have come from this
        // surface.
        int queryChannel(QuilContext&, int, int, void*) override { return 1; }
    } surface;
    EnvironmentScene s(2);
    s.begin();
    QuilContext rc = s.context();
    bool valid = false;
    const Transform t = s.uvw()->getUVWTransform(rc, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(t.m, Matrix(1.0f));
    EXPECT_EQ(t.offs, Vector(0.0f, 0.0f, 0.0f));
    // Unlike the map-channel generator, this one does not pass the query on, even when given a
    // surface that would answer.
    EXPECT_EQ(s.uvw()->queryMapChannel(rc, &surface, 0, nullptr), 0);
}

}  // namespace
