// The UVWGenProjection library as the renderer uses it: loaded through the scene host, given
// parameters, set up as a settings plug-in and asked for uvw at shading points of the stand-in
// renderer's context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "cameras/projection/CameraSampler.h"
#include "core/tests/CommandOutput.h"
#include "framework/plugin/RenderSettings.h"
#include "qutils/BitmapBuffer.h"
#include "qutils/SceneHost.h"
#include "qutils/SetupForProjection.h"
#include "qutils/ShadeInterfaces.h"
#include "qutils/TextureInterfaces.h"

namespace {

using namespace QUtils;

// Single precision, like the angle parameters, so a u_angle set to pi is the same float as the
// default AnswersItsInterfaces checks.
const float pi = 3.1415927f;

// --- Scene objects the tests hand to the generator -----------------------------------------

// A camera that sees every point at one image position, and remembers the point it was asked.
class FixedCamera : public QuilCamera {
public:
    // x and y are pixels: the tests expect them divided by the image size. visible is what the
    // mapping returns, and 0 makes the projection invalid.
    FixedCamera(float x, float y, int visible = 1) : x(x), y(y), visible(visible) {}
    virtual ~FixedCamera() { ++destroyed; }
    int generateRay(double, double, double, float, float, CameraRay&, Color*) override { return 0; }
    int generateRays(CameraRayPacket&) override { return 0; }
    // The point is read from rc.shadePoint at the moment of the call, so asked shows what the
    // generator had put there, which may differ from the hit the test set. The last float argument
    // is left unwritten.
    int mapShadePointToScreen(QuilContext& rc, float position[2], float&) override {
        asked = rc.shadePoint;
        position[0] = x;
        position[1] = y;
        return visible;
    }
    void frameBegin(QuilRenderer*) override { ++frameBegins; }

    float x, y;
    int visible;
    TracePoint asked;
    int frameBegins = 0;
    // Static, so the count outlives the cameras. It runs on from test to test, so a test that
    // checks it must set it to 0 first.
    static int destroyed;
};
int FixedCamera::destroyed = 0;

// A camera plug-in that places a camera and a camera type in the data a projection hands it.
class ProjectionSetupPlugin : public PluginBase, public QuilSetupForProjectionInterface {
public:
    PluginInterface* getInterface(InterfaceID id) override {
        return id == QuilSetupForProjectionInterface::ID ? this : PluginBase::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }
    // Writes both fields whatever they held before. With camera left null the generator has to
    // make its own camera; with cameraType 1 it wraps the placed one.
    void setupSequenceData(QuilSequenceData* sequence) override {
        sequence->cameraSampler = camera;
        sequence->cameraType = cameraType;
    }
    void setupFrameData(QuilFrameData* frame) override { ++frameSetups; }

    QuilCamera* camera = nullptr;
    int cameraType = 0;
    int frameSetups = 0;
};

// Put in rc->shadeData, this gives the generator a fixed point to project instead of the hit.
class ReferencePoint : public PluginBase, public ReferencedSurface {
public:
    explicit ReferencePoint(const TracePoint& p) : point(p) {}
    PluginInterface* getInterface(InterfaceID id) override {
        return id == ShadeIDs::ReferencedSurface ? this : PluginBase::getInterface(id);
    }
    TracePoint getReferencePoint(QuilContext&) override { return point; }
    TracePoint point;
};

// Returns the same transform for every context, so a result that follows it must come from the
// texture and not from the uvw_transform parameter.
class TransformTexture : public PluginBase, public TextureTransformInterface {
public:
    explicit TransformTexture(const Transform& t) : value(t) {}
    PluginInterface* getInterface(InterfaceID id) override {
        return id == TextureInterfaceIDs::TextureTransform ? this : PluginBase::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }
    Transform getTexTransform(QuilContext&) override { return value; }
    Transform value;
};

// Only the size matters here: the generator needs the bitmap's aspect for the fit. The colour
// getters write nothing or return a default colour.
class SizedBitmap : public PluginBase, public BitmapBufferInterface {
public:
    SizedBitmap(int w, int h) : w(w), h(h) {}
    PluginInterface* getInterface(InterfaceID id) override {
        return id == interfaceID ? this : PluginBase::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }
    void getColor(AColor&, float, float, int) override {}
    void getFilteredColor(AColor&, float, float, float, float, int) override {}
    void getColorRange(AColor&, AColor&) override {}
    void getSize(int& width, int& height) override { width = w, height = h; }
    AColor getColorAtUV(float, float, int) override { return AColor(); }
    int w, h;
};

// --- The generator in a scene ------------------------------------------------------------------

struct Projection {
    // gtest's ASSERT macros cannot be used in a constructor, so the load result is kept in loaded
    // for a test to check. The 640 x 480 image is what the perspective tests' expected values are
    // divided by.
    Projection() {
        loaded = host.loadLibrary(QUIL_PLUGIN_DIR "/quil_UVWGenProjection.so") != nullptr;
        plugin = host.createPlugin("UVWGenProjection");
        renderer().frame.imgWidth = 640;
        renderer().frame.imageHeight = 480;
    }
    ~Projection() { end(); }

    // A failed ASSERT leaves only this method: the test is marked as failed but runs on with the
    // parameter unset.
    void set(const char* name, const ParamItem& value) { ASSERT_EQ(host.setParam(plugin, name, value), 1) << name; }
    // The render must begin before the frame, and parameters and renderer data must be in place
    // before both. The shading context is filled in here, so a test that wants another normal or
    // other differentials sets them after begin(), when rc is no longer null. By default the ray
    // looks down -z at a surface facing +z, dPdx points right and dPdy points down.
    void begin() {
        host.renderBegin();
        host.frameBegin(0.0);
        begun = true;
        generator = uvwGenOf(plugin);
        rc = renderer().getShadeContext(0);
        rc->dPdx = Vector(1.0f, 0.0f, 0.0f);
        rc->dPdy = Vector(0.0f, -1.0f, 0.0f);
        rc->rayDir = Vector(0.0f, 0.0f, -1.0f);
        rc->hitDistance = 5.0;
        rc->bumpedNormal = Vector(0.0f, 0.0f, 1.0f);
    }
    // begun makes a second call harmless, so a test can end the render early to look at what is
    // left and the destructor can still call this.
    void end() {
        if (!begun) return;
        host.frameEnd();
        host.renderEnd();
        begun = false;
    }
    // Returns uvw in offs and its derivatives in m, where column k is the change of uvw along
    // world axis k. valid is cleared first, so a true afterwards came from the generator, whatever
    // the caller had in it.
    Transform at(const TracePoint& p, bool& valid) {
        rc->shadePoint = p;
        valid = false;
        return generator->getUVWTransform(*rc, &valid);
    }
    // Drops the valid flag, so it suits points where only the numbers matter. Like at(), it leaves
    // rc->shadePoint at p for later calls.
    Vector uvwAt(const TracePoint& p) {
        bool valid = false;
        rc->shadePoint = p;
        return generator->getUVW(*rc, &valid);
    }
    StandInRenderer& renderer() { return host.getRenderer(); }

    // plugin, generator and rc are plain pointers obtained through host and are not deleted here.
    // generator and rc stay null until begin().
    SceneHost host;
    bool loaded = false, begun = false;
    Plugin* plugin = nullptr;
    UVWGenInterface* generator = nullptr;
    QuilContext* rc = nullptr;
};

void expectVector(const Vector& got, const Vector& want, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// f[c] is a column and its component r the row, which is how the message names them. A tolerance
// of 0 asks for exact values.
void expectMatrix(const Matrix& got, const Matrix& want, float tolerance) {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(got.f[c][r], want.f[c][r], tolerance) << "row " << r << " column " << c;
}

bool isZero(const Matrix& m) { return m == Matrix(0.0f); }

// --- The library ------------------------------------------------------------------------------

TEST(UVWGenProjection, ListsItsParametersAndExportsOnlyItsEntry) {
    // env -u takes QUIL_PLUGINS_x86 out of the tool's environment, so a value set in the
    // developer's shell cannot reach it.
    const std::string listing = quiltest::commandOutput(
        "env -u QUIL_PLUGINS_x86 " QUIL_BIN_DIR "/descdump -plugindir " QUIL_PLUGIN_DIR " UVWGenProjection");
    // Compared character for character: a change to a parameter's name, order, default or help
    // text must be made here too.
    EXPECT_EQ(listing,
              "Parameters for plugin 'UVWGenProjection'\n"
              "  uvw_transform: transform\n"
              "  uvw_transform_tex: transform texture\n"
              "  tex_transform: transform\n"
              "  type: integer = 1, Mapping type (0 - none; 1 - planar; 2 - spherical; 3 - cylindrical; 4 - ball; "
              "5 - cubic; 6 - triplanar; 8 - perspective\n"
              "  u_angle: float = 3.14159\n"
              "  v_angle: float = 1.5708\n"
              "  camera_settings: plugin\n"
              "  camera_view: plugin\n"
              "  fitfill: integer = 0, 0 - Fit fill; 1 - Horizontal; 2 - Vertical;\n"
              "  fittype: integer = 0, 0 - None; 1 - Match camera film gate; 2 - Match camera resolution;\n"
              "  bitmap: plugin, If we are projecting a bitmap, this is the bitmap's buffer, we need it to implement "
              "vertical/horizontal fit\n"
              "  film_gate_w: float = 1\n"
              "  film_gate_h: float = 1\n"
              "  hide_backface: integer = 0, Project on back faces of polygons\n");
    // The set must match exactly, so one more visible symbol in the library fails the test just as
    // a missing getLibDesc does.
    EXPECT_EQ(quiltest::definedDynamicSymbols(QUIL_PLUGIN_DIR "/quil_UVWGenProjection.so"),
              std::set<std::string>{"getLibDesc"});
}

TEST(UVWGenProjection, AnswersItsInterfaces) {
    Projection p;
    ASSERT_TRUE(p.loaded);
    ASSERT_NE(p.plugin, nullptr);
    PluginDesc* desc = p.plugin->getPluginDesc();
    EXPECT_EQ(desc->getPluginID(), 2007020102u);
    EXPECT_TRUE(desc->supportsInterface(0x77780002));
    EXPECT_TRUE(desc->supportsInterface(0x7776FFFF));
    // The description and the instance answer differently for this id: the description does not
    // list it, yet the plug-in itself returns an interface for it on the next line.
    EXPECT_FALSE(desc->supportsInterface(0x77770010));
    EXPECT_NE(p.plugin->getInterface(0x77770010), nullptr);
    EXPECT_NE(uvwGenOf(p.plugin), nullptr);
    EXPECT_EQ(colorTextureOf(p.plugin), nullptr);
    QuilPluginInterface* params = getQuilPluginInterface(p.plugin);
    // Compared as exact floats, because the listing above prints only six digits and would miss a
    // small change of the default.
    EXPECT_EQ(params->getParameter("u_angle")->getFloat(0, 0.0), 3.1415927f);
    EXPECT_EQ(params->getParameter("v_angle")->getFloat(0, 0.0), 1.5707964f);
}

// --- Projections ------------------------------------------------------------------------------

TEST(UVWGenProjection, TypesWithoutProjectionGiveTheTextureOffset) {
    // Types on both sides of the valid range and the gap at 7. The projected point is zero, so the
    // texture matrix has nothing to scale and only its offset is left: 2 * 0 + (0.1, 0.2, 0.3).
    // The result still counts as valid.
    for (int type : {0, 7, 9, -1}) {
        Projection p;
        p.set("type", ParamItem::fromInt(type));
        p.set("tex_transform", ParamItem::fromTransform(Transform(Matrix(2.0f), Vector(0.1f, 0.2f, 0.3f))));
        p.begin();
        bool valid = false;
        const Transform t = p.at(TracePoint(1, 2, 3), valid);
        EXPECT_TRUE(valid) << type;
        expectVector(t.offs, Vector(0.1f, 0.2f, 0.3f));
        EXPECT_TRUE(isZero(t.m)) << type;
    }
}

TEST(UVWGenProjection, PlanarByDefaultIncludesTheOriginOffset) {
    Projection p;
    // The offset is added to the hit before projecting: (1 + 10, 2, 3) = (11, 2, 3), and planar
    // takes p / 2 + 0.5, giving (6, 1.5, 2). The slope is therefore 0.5 on each axis.
    p.renderer().frame.originOffset = TracePoint(10, 0, 0);
    p.begin();
    bool valid = false;
    const Transform t = p.at(TracePoint(1, 2, 3), valid);
    EXPECT_TRUE(valid);
    expectVector(t.offs, Vector(6.0f, 1.5f, 2.0f));
    expectMatrix(t.m, Matrix(0.5f), 0.0f);
}

// point is already local, because the test leaves uvw_transform at its default. v_angle keeps its
// default as well.
struct ProjectionCase {
    const char* name;
    int type;
    float uAngle;
    Vector point;
    Vector want;
};

// Spherical u is atan2(x, z) / (2 * u_angle) + 0.5, so +x gives (pi / 2) / (2 * pi) + 0.5 = 0.75,
// and w is the distance from the origin. Cylindrical divides by u_angle alone, so with pi the half
// turn behind reaches 1.5 and a point just across the seam gives -0.5. On a cubic tie z wins even
// when it is the smallest: (1, 1, 0.5) gives u = 1 / (2 * 0.5) + 0.5 = 1.5, with w the length 1.5.
TEST(UVWGenProjection, ProjectsLocalPointsAsTheFormulasSay) {
    // The length of the points in both cubic face cases. w takes the sign of the coordinate that
    // chose the face, hence -r there.
    const float r = std::sqrt(4.0f + 0.25f + 1.0f);
    const ProjectionCase cases[] = {
        {"spherical +y pole", 2, pi, {0, 2, 0}, {0.5f, 1.0f, 2.0f}},
        {"spherical -y pole", 2, pi, {0, -2, 0}, {0.5f, 0.0f, 2.0f}},
        {"spherical +z axis", 2, pi, {0, 0, 3}, {0.5f, 0.5f, 3.0f}},
        {"spherical +x axis", 2, pi, {1, 0, 0}, {0.75f, 0.5f, 1.0f}},
        {"cylindrical half turn", 3, pi, {0, 0.4f, -1}, {1.5f, 0.7f, 0.4f}},
        {"cylindrical just short of it", 3, pi, {-1e-4f, 0, -1}, {-0.5f, 0.5f, 1e-4f}},
        {"cylindrical full range", 3, 2 * pi, {0, 0, -1}, {1.0f, 0.5f, 0.0f}},
        {"cylindrical w ignores z", 3, pi, {3, 4, 7}, {0.5f + std::atan2(3.0f, 7.0f) / pi, 2.5f, 5.0f}},
        {"ball +x", 4, pi, {2, 0, 0}, {0.75f, 0.5f, 0.0f}},
        {"ball +z axis", 4, pi, {0, 0, 2}, {0.5f, 0.5f, 0.0f}},
        {"cubic tie takes z", 5, pi, {1, 1, 0.5f}, {1.5f, 1.5f, 1.5f}},
        {"cubic x face", 5, pi, {-2, 0.5f, 1}, {0.75f, 0.625f, -r}},
        {"cubic y face", 5, pi, {0.5f, -2, 1}, {0.625f, 0.75f, -r}},
        {"cubic origin", 5, pi, {0, 0, 0}, {0.5f, 0.5f, -0.0f}},
    };
    for (const ProjectionCase& c : cases) {
        Projection p;
        p.set("type", ParamItem::fromInt(c.type));
        p.set("u_angle", ParamItem::fromFloat(c.uAngle));
        p.begin();
        const Vector uvw = p.uvwAt(TracePoint(c.point));
        SCOPED_TRACE(c.name);
        expectVector(uvw, c.want, 1e-4f);
        bool valid = false;
        const Transform t = p.at(TracePoint(c.point), valid);
        // Poles and the origin are where a derivative could divide by zero. One sum per column is
        // enough, since an infinity or NaN in any component makes the sum non-finite.
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(t.m.f[k].x + t.m.f[k].y + t.m.f[k].z));
    }
}

// An angular range of 0 has no uvw: ranges narrower than 1e-6 in size are widened to 1e-6 with
// their sign, and NaN takes the default, so uvw and derivatives stay finite.
TEST(UVWGenProjection, AnglesNarrowerThanTheNarrowestRangeAreWidened) {
    // Taken in double, since the expected uvw are large: for (1, 0, 1) the azimuth is pi / 4, so
    // spherical u is 0.125 / narrow + 0.5, about 392700. A range of -1e-9 becomes -1e-6 and gives
    // the same size with the other sign.
    const double narrow = 1e-6 / double(pi);  // the widened range over pi
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        int type;
        float uAngle, vAngle;
        Vector point;
        double u, v;
    } cases[] = {
        {"spherical u_angle 0", 2, 0.0f, 0.5f * pi, {1, 0, 1}, 0.125 / narrow + 0.5, 0.5},
        {"spherical u_angle -1e-9", 2, -1e-9f, 0.5f * pi, {1, 0, 1}, -0.125 / narrow + 0.5, 0.5},
        {"spherical u_angle NaN", 2, nan, 0.5f * pi, {1, 0, 1}, 0.625, 0.5},
        {"spherical v_angle 0", 2, pi, 0.0f, {1, 1, 0}, 0.75, 0.25 / (2.0 * narrow) + 0.5},
        {"spherical v_angle NaN", 2, pi, nan, {1, 1, 0}, 0.75, 0.75},
        {"cylindrical u_angle 0", 3, 0.0f, 0.5f * pi, {1, 0, 1}, 0.125 / (0.5 * narrow) + 0.5, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Projection p;
        p.set("type", ParamItem::fromInt(c.type));
        p.set("u_angle", ParamItem::fromFloat(c.uAngle));
        p.set("v_angle", ParamItem::fromFloat(c.vAngle));
        p.begin();
        const Vector uvw = p.uvwAt(TracePoint(c.point));
        // The tolerance grows with the expected value, because a float near 392700 cannot hold an
        // absolute 1e-5. Below 1 it stays at 1e-5.
        EXPECT_NEAR(uvw.x, c.u, 1e-5 * std::max(1.0, std::fabs(c.u)));
        EXPECT_NEAR(uvw.y, c.v, 1e-5 * std::max(1.0, std::fabs(c.v)));
        bool valid = false;
        const Transform t = p.at(TracePoint(c.point), valid);
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(t.m.f[k].x + t.m.f[k].y + t.m.f[k].z));
    }
}

// The largest component of the normal by size picks the axis, so -1 picks x. The other two
// coordinates become p / 2 + 0.5 and the chosen one gives w = p / 2: for z, (0.4, 0.6, 0.8) gives
// (0.7, 0.8, 0.4). A tie between x and y falls to z, even with a z of 0.
TEST(UVWGenProjection, TriplanarChoosesItsAxisByTheTransformedNormal) {
    struct Case {
        Vector normal;
        Vector want;  // for the local point (0.4, 0.6, 0.8)
    } cases[] = {
        {{0, 0.2f, 1}, {0.7f, 0.8f, 0.4f}},
        {{-1, 0.2f, 0.5f}, {0.9f, 0.8f, 0.2f}},
        {{0, -1, 0.5f}, {0.7f, 0.9f, 0.3f}},
        {{1, 1, 0}, {0.7f, 0.8f, 0.4f}},  // tie: z
    };
    for (const Case& c : cases) {
        Projection p;
        p.set("type", ParamItem::fromInt(6));
        p.begin();
        // Has to follow begin(), which sets the normal to +z.
        p.rc->bumpedNormal = c.normal;
        expectVector(p.uvwAt(TracePoint(0.4, 0.6, 0.8)), c.want);
    }
    // Through a matrix that swaps x and z, a normal along world x picks the local z axis.
    Projection p;
    p.set("type", ParamItem::fromInt(6));
    // The same swap takes the world point (0.8, 0.6, 0.4) to the local (0.4, 0.6, 0.8). Had the
    // normal not been transformed too, the x axis would be chosen and the result would be (0.9,
    // 0.8, 0.2).
    const Matrix swap(Vector(0, 0, 1), Vector(0, 1, 0), Vector(1, 0, 0));
    p.set("uvw_transform", ParamItem::fromTransform(Transform(swap, Vector())));
    p.begin();
    p.rc->bumpedNormal = Vector(1, 0, 0);
    expectVector(p.uvwAt(TracePoint(0.8, 0.6, 0.4)), Vector(0.7f, 0.8f, 0.4f));
}

// --- Derivatives -------------------------------------------------------------------------------

// The local point of world point w through the test's projection transform.
Vector localOf(const Transform& m, const Vector& w) { return m.m * w + m.offs; }

// Tells whether local point q is so close to a jump or a singular line that a difference quotient
// across it would say nothing about the derivative. Planar is linear and triplanar chooses its
// axis by the normal, which the test holds fixed, so neither has a seam.
bool nearASeam(int type, const Vector& q) {
    const float ax = std::fabs(q.x), ay = std::fabs(q.y), az = std::fabs(q.z);
    const float r = q.length();
    switch (type) {
        case 2: case 3:  // the azimuth wraps behind, and has no derivative on the y axis
            return (q.z < 0.0f && ax < 0.3f) || std::sqrt(q.x * q.x + q.z * q.z) < 0.3f;
        case 4: return std::sqrt(q.x * q.x + q.y * q.y) < 0.2f * r;  // close to the z axis
        // Where two coordinates are equal in size the cubic projection changes face, and uvw
        // jumps.
        case 5: return std::fabs(ax - ay) < 0.2f || std::fabs(ax - az) < 0.2f || std::fabs(ay - az) < 0.2f;
        default: return false;
    }
}

TEST(UVWGenProjection, DerivativesMatchCentralDifferences) {
    // Neither matrix is diagonal, so a transposed matrix or a product taken in the wrong order
    // shows up in the derivatives.
    const Transform m(Matrix(Vector(0.8f, 0.3f, -0.2f), Vector(-0.1f, 1.2f, 0.4f), Vector(0.3f, -0.2f, 0.9f)),
                      Vector(0.2f, -0.3f, 0.5f));
    const Transform tex(Matrix(Vector(1.5f, 0.2f, 0.0f), Vector(0.0f, 0.7f, 0.1f), Vector(0.3f, 0.0f, 1.1f)),
                        Vector(0.25f, 0.5f, -1.0f));
    // A fixed seed repeats the same points from run to run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-2.0f, 2.0f);
    for (int type = 1; type <= 6; ++type) {
        Projection p;
        p.set("type", ParamItem::fromInt(type));
        p.set("uvw_transform", ParamItem::fromTransform(m));
        p.set("tex_transform", ParamItem::fromTransform(tex));
        p.begin();
        p.rc->bumpedNormal = Vector(0.3f, 0.9f, 0.2f);
        // Only accepted points count towards the 20, so the increment stands after the rejection
        // test and not in the loop header.
        for (int tested = 0; tested < 20;) {
            const Vector w(coordinate(random), coordinate(random), coordinate(random));
            if (nearASeam(type, localOf(m, w)) || localOf(m, w).length() < 0.5f) continue;
            ++tested;
            bool valid = false;
            const Transform t = p.at(TracePoint(w), valid);
            ASSERT_TRUE(valid);
            // Small against the margins of nearASeam, yet large enough for float uvw: rounding of
            // about 1e-7 over a span of 2e-3 is an error near 6e-5, well inside the tolerance.
            const double h = 1e-3;
            Matrix numeric;
            for (int k = 0; k < 3; ++k) {
                TracePoint plus(w), minus(w);
                plus[k] += h;
                minus[k] -= h;
                // The change of uvw along world axis k is column k, the same layout at() returns.
                numeric.f[k] = (p.uvwAt(plus) - p.uvwAt(minus)) / float(2 * h);
            }
            SCOPED_TRACE(testing::Message() << "type " << type << " at " << w.x << ' ' << w.y << ' ' << w.z);
            // The tolerance follows the steepest slope at this point: with a largest entry of 4 it
            // is 0.05.
            float largest = 0.0f;
            for (int k = 0; k < 3; ++k)
                for (int i = 0; i < 3; ++i) largest = std::max(largest, std::fabs(numeric.f[k][i]));
            expectMatrix(t.m, numeric, 1e-2f * (1.0f + largest));
        }
    }
}

// Each box side runs from the smallest to the largest of 0 and the two changes of uvw. Changes of
// 0.3 and -0.1 give 0.4, while 0.3 and 0.1 give 0.3, because zero always belongs to the span.
TEST(UVWGenProjection, DerivativeBoxSpansBothDifferentialsAndZero) {
    Projection p;
    p.set("type", ParamItem::fromInt(2));
    p.begin();
    p.rc->dPdx = Vector(0.1f, -0.2f, 0.05f);
    p.rc->dPdy = Vector(-0.03f, 0.1f, 0.2f);
    const TracePoint at(0.7, 0.4, 1.1);
    bool valid = false;
    const Matrix r = p.at(at, valid).m;
    // Takes no point of its own: it works at the rc->shadePoint that at() left just above.
    const Vector box = p.generator->getUVWDerivBox(*p.rc, &valid);
    EXPECT_TRUE(valid);
    const Vector a = r * p.rc->dPdx, b = r * p.rc->dPdy;
    for (int i = 0; i < 3; ++i) {
        const float hi = std::max({0.0f, a[i], b[i]}), lo = std::min({0.0f, a[i], b[i]});
        EXPECT_FLOAT_EQ(box[i], hi - lo);
    }
}

TEST(UVWGenProjection, ReferencePointReplacesTheHitPoint) {
    Projection p;
    p.renderer().frame.originOffset = TracePoint(10, 10, 10);
    p.begin();
    ReferencePoint reference(TracePoint(0.2, 0.4, 0.6));
    p.rc->shadeData = &reference;
    // The reference point is used as it is, (0.2, 0.4, 0.6) / 2 + 0.5. Adding the origin offset
    // would give a u of 5.6, and using the hit would be further off still.
    expectVector(p.uvwAt(TracePoint(5, 5, 5)), Vector(0.6f, 0.7f, 0.8f));
    // reference is destroyed before p, whose destructor still ends the frame, so the context must
    // not keep pointing at it.
    p.rc->shadeData = nullptr;
}

TEST(UVWGenProjection, TransformTextureReplacesTheProjectionMatrix) {
    Projection p;
    TransformTexture shift(Transform(Matrix(2.0f), Vector(1, 0, 0)));
    p.set("uvw_transform_tex", ParamItem::fromPlugin(&shift));
    p.begin();
    bool valid = false;
    const Transform t = p.at(TracePoint(0.5, 0.25, 0), valid);
    // The texture's matrix comes first, 2 * (0.5, 0.25, 0) + (1, 0, 0) = (2, 0.5, 0), then planar
    // halves it and adds 0.5. The slope is 2 * 0.5 = 1.
    expectVector(t.offs, Vector(1.5f, 0.75f, 0.5f));
    expectMatrix(t.m, Matrix(1.0f), 0.0f);
}

// --- Perspective ------------------------------------------------------------------------------

TEST(UVWGenProjection, RendererCameraDecidesWithoutAView) {
    // In the 640 x 480 image this gives u = 320 / 640 = 0.5 and v = 1 - 120 / 480 = 0.75, as v
    // runs upwards. The settings camera's (10, 10) would give quite different values, so the
    // result shows which camera was asked.
    FixedCamera rendererCamera(320.0f, 120.0f);
    FixedCamera settingsCamera(10.0f, 10.0f);
    ProjectionSetupPlugin settings;
    settings.camera = &settingsCamera;
    for (int fittype : {0, 2}) {
        // The camera outlives each round of the loop, so its count has to start again.
        settingsCamera.frameBegins = 0;
        Projection p;
        p.renderer().sequence.cameraSampler = &rendererCamera;
        p.set("type", ParamItem::fromInt(8));
        p.set("fittype", ParamItem::fromInt(fittype));
        p.set("camera_settings", ParamItem::fromPlugin(&settings));
        p.begin();
        EXPECT_EQ(settingsCamera.frameBegins, 1);  // the placed camera got the frame
        bool valid = false;
        const TracePoint hit(0.25, 0.5, -3);
        const Transform t = p.at(hit, valid);
        EXPECT_TRUE(valid);
        expectVector(t.offs, Vector(0.5f, 0.75f, 0.0f));
        EXPECT_EQ(p.rc->shadePoint, hit);
        // dPdx (1, 0, 0), -dPdy (0, 1, 0), ray (0, 0, -1): J = diag(1/640, 1/480, -5).
        expectMatrix(t.m, Matrix(Vector(1.0f / 640, 0, 0), Vector(0, 1.0f / 480, 0), Vector(0, 0, -5)), 1e-7f);
    }
}

TEST(UVWGenProjection, FilmGateSizesTheImageAndScalesByTheGate) {
    ProjectionSetupPlugin view;  // places no camera: the generator makes its pinhole
    Projection p;
    p.set("type", ParamItem::fromInt(8));
    p.set("fittype", ParamItem::fromInt(1));
    // A gate of 0.0365 is 36.5 after scaling by 1000, and the image size is cut to 36 whole
    // pixels. The fraction is deliberate in effect: with a gate of 0.036 both numbers would be 36
    // and the centre would be 0.5 whichever of them was used as divisor.
    p.set("film_gate_w", ParamItem::fromFloat(0.0365f));
    p.set("film_gate_h", ParamItem::fromFloat(0.0365f));
    p.set("camera_view", ParamItem::fromPlugin(&view));
    p.begin();
    EXPECT_EQ(view.frameSetups, 1);
    // On the frame camera's axis (the identity camera looks down -z): the centre of a 36-pixel
    // image, scaled by 1/36.5.
    const Vector uvw = p.uvwAt(TracePoint(0, 0, -5));
    expectVector(uvw, Vector(18.0f / 36.5f, 1.0f - 18.0f / 36.5f, 0.0f));
}

TEST(UVWGenProjection, ViewCameraMapsItsAxisToTheImageCentre) {
    std::unique_ptr<CameraSampler> pinhole(createCameraSampler(0, 0, nullptr));
    ProjectionSetupPlugin view;
    view.camera = pinhole.get();
    Projection p;
    // The camera stands at (1, 2, 3) and looks down -z, so the point (1, 2, -7) lies on its axis,
    // 10 in front. Ignoring the camera's position would move it off the centre.
    p.renderer().frame.cameraToWorld = TraceTransform(Matrix(1.0f), TracePoint(1, 2, 3));
    p.set("type", ParamItem::fromInt(8));
    p.set("camera_view", ParamItem::fromPlugin(&view));
    p.begin();
    expectVector(p.uvwAt(TracePoint(1, 2, -7)), Vector(0.5f, 0.5f, 0.0f));
    p.end();
    EXPECT_NE(pinhole->getModel(), nullptr);  // a placed camera outlives the frame
}

TEST(UVWGenProjection, CameraPhysicalSetsUpOnThePrivateData) {
    Projection p;
    ASSERT_NE(p.host.loadLibrary(QUIL_PLUGIN_DIR "/quil_CameraPhysical.so"), nullptr);
    Plugin* physical = p.host.createPlugin("CameraPhysical");
    // Together with the null check below, this makes sure that the camera lands in the generator's
    // own sequence data and leaves the renderer's untouched.
    p.host.setParam(physical, "dont_affect_settings", ParamItem::fromBool(true));
    p.set("type", ParamItem::fromInt(8));
    p.set("camera_view", ParamItem::fromPlugin(physical));
    p.set("camera_settings", ParamItem::fromPlugin(physical));
    p.begin();
    EXPECT_EQ(p.renderer().sequence.cameraSampler, nullptr);
    expectVector(p.uvwAt(TracePoint(0, 0, -10)), Vector(0.5f, 0.5f, 0.0f), 1e-4f);
}

TEST(UVWGenProjection, HiddenBackFacesGetNoUVW) {
    FixedCamera rendererCamera(320.0f, 240.0f);
    struct Case {
        Vector normal;
        bool valid;
    } cases[] = {{{0, 0, 1}, true}, {{1, 0, 0}, true}, {{0, 0, -1}, false}};
    for (const Case& c : cases) {
        Projection p;
        p.renderer().sequence.cameraSampler = &rendererCamera;
        p.renderer().frame.cameraPos = TracePoint(0, 0, 10);
        p.set("type", ParamItem::fromInt(8));
        p.set("hide_backface", ParamItem::fromInt(1));
        p.begin();
        p.rc->bumpedNormal = c.normal;
        bool valid = !c.valid;
        const Transform t = p.at(TracePoint(0, 0, 0), valid);
        EXPECT_EQ(valid, c.valid);
        if (!c.valid) {
            EXPECT_EQ(t, Transform(0));
        }
    }
    // A point the camera does not see is not valid either.
    FixedCamera blind(0.0f, 0.0f, 0);
    Projection p;
    p.renderer().sequence.cameraSampler = &blind;
    p.set("type", ParamItem::fromInt(8));
    p.begin();
    bool valid = true;
    EXPECT_EQ(p.at(TracePoint(1, 1, 1), valid), Transform(0));
    EXPECT_FALSE(valid);
}

TEST(UVWGenProjection, SingularDifferentialsGiveZeroDerivatives) {
    FixedCamera rendererCamera(160.0f, 240.0f);
    Projection p;
    p.renderer().sequence.cameraSampler = &rendererCamera;
    p.set("type", ParamItem::fromInt(8));
    p.begin();
    // With no change along x the differentials have no inverse. uvw needs none, so it stays valid
    // at 160 / 640 = 0.25 and 1 - 240 / 480 = 0.5, and only the derivatives become zero.
    p.rc->dPdx = Vector();
    bool valid = false;
    const Transform t = p.at(TracePoint(0, 0, -1), valid);
    EXPECT_TRUE(valid);
    expectVector(t.offs, Vector(0.25f, 0.5f, 0.0f));
    EXPECT_TRUE(isZero(t.m));
}

TEST(UVWGenProjection, ViewCameraSeesTheHitInItsOwnFrame) {
    FixedCamera viewCamera(320.0f, 240.0f);
    ProjectionSetupPlugin view;
    view.camera = &viewCamera;
    ReferencePoint reference(TracePoint(4, 5, 6));
    Projection p;
    p.renderer().sequence.motionBlurOn = 1;  // but no camera motion was set
    p.renderer().frame.originOffset = TracePoint(1, 1, 1);
    p.set("type", ParamItem::fromInt(8));
    p.set("camera_view", ParamItem::fromPlugin(&view));
    p.begin();
    const TracePoint hit(0.5, 0.5, 0.5);
    bool valid = false;
    p.at(hit, valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(viewCamera.asked, hit);  // unmoved; both frames share the origin offset
    p.rc->shadeData = &reference;
    p.at(hit, valid);
    EXPECT_EQ(viewCamera.asked, TracePoint(3, 4, 5));  // reference point less the origin offset
    // The camera was asked about (3, 4, 5) through rc.shadePoint, so the generator has to put the
    // hit back before it returns.
    EXPECT_EQ(p.rc->shadePoint, hit);
    p.rc->shadeData = nullptr;
}

TEST(UVWGenProjection, FrameEndDeletesOnlyTheCameraItMade) {
    // Cameras of earlier tests have already raised the count.
    FixedCamera::destroyed = 0;
    FixedCamera placed(100.0f, 100.0f);
    ProjectionSetupPlugin view;
    view.camera = &placed;
    view.cameraType = 1;  // wrapped in a spherical sampler made by the generator
    Projection p;
    p.set("type", ParamItem::fromInt(8));
    p.set("camera_view", ParamItem::fromPlugin(&view));
    p.begin();
    // Called on the host and not through end(), so begun stays set and p.end() later closes the
    // second frame. The generator and rc found in begin() serve both frames.
    p.host.frameEnd();
    p.host.frameBegin(1.0);  // a second frame makes its sampler again
    bool valid = false;
    p.at(TracePoint(0, 0, -1), valid);
    p.end();
    // placed is still alive here, so any count above 0 would mean the generator deleted a camera
    // it was only lent.
    EXPECT_EQ(FixedCamera::destroyed, 0);
}

TEST(UVWGenProjection, FitsTheImageToTheBitmapAspect) {
    FixedCamera rendererCamera(480.0f, 360.0f);  // (0.75, 0.75) of a 640 x 480 image
    SizedBitmap wide(200, 100);                   // aspect 2 over the image's 4/3: factors 1.5, 2/3
    SizedBitmap flat(200, 0);
    // Without a fit the result is (0.75, 1 - 0.75). fitfill 1 stretches the image's y about the
    // centre, 0.25 * 1.5 + 0.5 = 0.875, so v is 0.125. fitfill 2 shrinks x instead, 0.25 * 2 / 3 +
    // 0.5, about 0.667. gateH matters only in the last case, the one with fittype 1.
    struct Case {
        PluginBase* bitmap;
        int fitfill;
        int fittype;
        float gateH;
        Vector want;
    } cases[] = {
        {&wide, 0, 0, 1.0f, {0.75f, 0.25f, 0.0f}},
        {&wide, 1, 0, 1.0f, {0.75f, 1.0f - 0.875f, 0.0f}},
        {&wide, 2, 0, 1.0f, {(0.25f * 2.0f / 3.0f) + 0.5f, 0.25f, 0.0f}},
        {&flat, 1, 0, 1.0f, {0.75f, 0.25f, 0.0f}},   // no height: no fit
        {&wide, 1, 1, 0.0f, {0.75f, 1.0f - 0.875f, 0.0f}},  // no gate: the renderer's image
    };
    for (const Case& c : cases) {
        Projection p;
        p.renderer().sequence.cameraSampler = &rendererCamera;
        p.set("type", ParamItem::fromInt(8));
        p.set("bitmap", ParamItem::fromPlugin(c.bitmap));
        p.set("fitfill", ParamItem::fromInt(c.fitfill));
        p.set("fittype", ParamItem::fromInt(c.fittype));
        p.set("film_gate_h", ParamItem::fromFloat(c.gateH));
        p.begin();
        bool valid = false;
        const Transform t = p.at(TracePoint(0, 0, -1), valid);
        expectVector(t.offs, c.want);
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(t.m.f[k].x + t.m.f[k].y + t.m.f[k].z));
    }
}

}  // namespace
