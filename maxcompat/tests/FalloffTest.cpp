// "TexFalloff": the falloff value by type and direction type, its clamping, the blend input and
// the float output's range. With neither colour connected the colour is (t, t, t, 1).
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "maxcompat/tests/PatternScene.h"
#include "maxcompat/tests/TexMaxExpect.h"
#include "qutils/ObjectShadeInstance.h"

using namespace QUtils;

namespace {

// An object whose object-to-world directions go through a fixed matrix.
class MatrixObject : public ObjectShadeInstance {
public:
    // Keeps its own copy of the matrix, so the caller's may be a temporary. The world-to-object
    // methods return their argument unchanged. They are not the inverse of m, so this object only
    // suits code that goes from object to world.
    explicit MatrixObject(const Matrix& m) : m(m) {}
    PluginBase* getPlugin() override { return nullptr; }
    Vector getObjectPoint(QuilContext&) override { return Vector(); }
    Vector worldToObjectVector(QuilContext&, const Vector& v) override { return v; }
    Vector worldToObjectPoint(QuilContext&, const Vector& p) override { return p; }
    Vector objectToWorldVector(QuilContext&, const Vector& v) override { return m * v; }
    Vector objectToWorldPoint(QuilContext&, const Vector& p) override { return m * p; }
    Vector getVelocity(QuilContext&) override { return Vector(); }
    TracePoint getWorldPoint(QuilContext& rc) override { return rc.shadePoint; }
    Matrix m;
};

// The default arguments describe a surface seen head-on. They apply only to arguments left off at
// the end: an inner {} in a table row builds Vector(), the zero vector, not the default. A row
// such as {{}, {0, 0, 1}} therefore has a zero ray direction, while a bare {} keeps (0, 0, -1).
struct Shading {
    Shading(const Vector& dir = Vector(0, 0, -1), const Vector& normal = Vector(0, 0, 1), const Vector& dDdx = Vector(),
            const Vector& dDdy = Vector(), const TracePoint& point = TracePoint(), const Matrix* object = nullptr)
        : dir(dir), normal(normal), dDdx(dDdx), dDdy(dDdy), point(point), object(object) {}
    Vector dir, normal;
    Vector dDdx, dDdy;
    TracePoint point;
    const Matrix* object;  // the shade instance's direction transform, if any
};

// One table row: parameters to set, the point to shade and two expected numbers. They are separate
// because only the colour's blend is clamped; they differ only in the row at distance 150 without
// extrapolation, -0.5 against 0.
struct FalloffCase {
    const char* name;
    std::vector<Setting> settings;
    Shading shading;
    float value;  // the blend output
    float blend;  // the colour's blend after clamping
};

// Decides which setter falloff() uses. A float parameter missing from this list would go through
// int(), so 1.5 would silently be set as 1.
bool isFloatParam(const std::string& n) { return n == "fresnel_ior" || n == "dist_near" || n == "dist_far"; }

Plugin* falloff(PatternScene& scene, const std::vector<Setting>& settings) {
    Plugin* p = scene.create("TexFalloff");
    for (const Setting& s : settings) {
        if (isFloatParam(s.name))
            scene.setFloat(p, s.name, s.value);
        else
            scene.setInt(p, s.name, int(s.value));
    }
    return p;
}

// Writes the scene's one shared context and returns it, so a result must be taken before the next
// call. It sets all six fields each time, which keeps a derivative or an object of an earlier case
// out of the next one. The instance is handed over only if the case has a matrix; otherwise the
// pointer is null, which is the "without object" case.
QuilContext& shade(PatternScene& scene, const Shading& s, PluginBase& instance) {
    QuilContext& rc = scene.context();
    rc.rayDir = s.dir;
    rc.bumpedNormal = s.normal;
    rc.dDdx = s.dDdx;
    rc.dDdy = s.dDdy;
    rc.shadePoint = s.point;
    rc.shadeInstance = s.object ? &instance : nullptr;
    return rc;
}

const float s60 = 0.8660254f;  // sin 60 degrees

TEST(TexFalloff, ValuesByTypeAndDirection) {
    // The lengths 2 and 3 check that the transformed axis is normalised. Local x becomes (0, 0,
    // 2), then (0, 0, 1); against the normal (0, 0, 1) this gives 0.5 - 0.5 * 1 = 0, where the raw
    // length would give -0.5.
    const Matrix rotated(Vector(0, 0, 2), Vector(0, 3, 0), Vector(-1, 0, 0));  // x -> 2z, z -> -x
    // Sends every direction to the zero vector, which has no length to divide by.
    const Matrix singular{Vector(), Vector(), Vector()};
    // Towards/away uses the reversed ray as d for viewZ, so a head-on view gives 0 and a view from
    // behind 1. The Fresnel rows rest on an index of 1.6 when none is set: (0.6 / 2.6)^2 =
    // 0.05325444. The distance rows follow (far - distance) / (far - near): the point (30, 0, 40)
    // is 50 away and gives 0.5, and 150 gives -0.5. viewY is the reversed dDdy, which is why (0,
    // 0, 4) gives 1 there but 0 for dDdx in viewX.
    const std::vector<FalloffCase> cases = {
        // towards/away with viewZ: facing, edge-on, facing away
        {"towards facing", {}, {}, 0.0f, 0.0f},
        {"towards edge-on", {}, {{1, 0, 0}}, 0.5f, 0.5f},
        {"towards away", {}, {{0, 0, 1}}, 1.0f, 1.0f},
        {"perpendicular facing", {{"type", 1}}, {}, 0.0f, 0.0f},
        {"perpendicular edge-on", {{"type", 1}}, {{1, 0, 0}}, 1.0f, 1.0f},
        // Fresnel: ((eta - 1) / (eta + 1))^2 at normal incidence; the dielectric formula at 60
        // and 89 degrees (python, standard s and p reflectances)
        {"fresnel normal", {{"type", 2}}, {}, 0.05325444f, 0.05325444f},
        {"fresnel 60", {{"type", 2}}, {{s60, 0, -0.5f}}, 0.10523819f, 0.10523819f},
        {"fresnel 89", {{"type", 2}}, {{0.9998477f, 0, -0.0174524f}}, 0.90614124f, 0.90614124f},
        {"fresnel backside", {{"type", 2}}, {{0, 0, 1}}, 0.05325444f, 0.05325444f},
        {"fresnel ior 1", {{"type", 2}, {"fresnel_ior", 1}}, {{s60, 0, -0.5f}}, 0.0f, 0.0f},
        {"shadow/light", {{"type", 3}}, {{1, 0, 0}}, 0.0f, 0.0f},
        {"unknown type", {{"type", 9}}, {{1, 0, 0}}, 0.0f, 0.0f},
        // distance blend, near 0, far 100, camera at the origin
        {"distance 100", {{"type", 4}}, {{}, {}, {}, {}, {0, 100, 0}}, 0.0f, 0.0f},
        {"distance 50", {{"type", 4}}, {{}, {}, {}, {}, {30, 0, 40}}, 0.5f, 0.5f},
        {"distance 0", {{"type", 4}}, {}, 1.0f, 1.0f},
        {"distance 150 clamped", {{"type", 4}}, {{}, {}, {}, {}, {0, 0, -150}}, -0.5f, 0.0f},
        // near = far: a step from 1 to 0 at that distance
        {"equal limits, nearer", {{"type", 4}, {"dist_near", 50}, {"dist_far", 50}}, {{}, {}, {}, {}, {0, 0, 20}},
         1.0f, 1.0f},
        {"equal limits, at them", {{"type", 4}, {"dist_near", 50}, {"dist_far", 50}}, {{}, {}, {}, {}, {30, 0, 40}},
         0.0f, 0.0f},
        // use_blend_input without a texture: the own value, not the default 0.5
        {"blend input unset", {{"use_blend_input", 1}}, {}, 0.0f, 0.0f},
        {"distance 150 extrapolated", {{"type", 4}, {"dist_extrapolate", 1}}, {{}, {}, {}, {}, {0, 0, -150}}, -0.5f,
         -0.5f},
        // direction types, read through towards/away: 0.5 - 0.5 d.N
        {"viewX", {{"direction_type", 1}}, {{}, {0, 0, 1}, {0, 0, 4}}, 0.0f, 0.0f},
        {"viewY", {{"direction_type", 2}}, {{}, {0, 0, 1}, {}, {0, 0, 4}}, 1.0f, 1.0f},
        {"explicit default (0, 0, 1)", {{"direction_type", 3}}, {}, 0.0f, 0.0f},
        {"localX", {{"direction_type", 4}}, {{}, {0, 0, 1}, {}, {}, {}, &rotated}, 0.0f, 0.0f},
        {"localY", {{"direction_type", 5}}, {{}, {0, 1, 0}, {}, {}, {}, &rotated}, 0.0f, 0.0f},
        {"localZ", {{"direction_type", 6}}, {{}, {-1, 0, 0}, {}, {}, {}, &rotated}, 0.0f, 0.0f},
        {"localZ without object", {{"direction_type", 6}}, {{}, {0, 0, 1}}, 0.5f, 0.5f},
        {"worldX", {{"direction_type", 7}}, {{}, {1, 0, 0}}, 0.0f, 0.0f},
        {"worldY", {{"direction_type", 8}}, {{}, {0, -1, 0}}, 1.0f, 1.0f},
        {"worldZ", {{"direction_type", 9}}, {{}, {0, 0, 1}}, 0.0f, 0.0f},
        {"direction 10", {{"direction_type", 10}}, {{}, {0, 0, 1}}, 0.5f, 0.5f},
        // degenerate directions are the zero direction instead of NaN
        {"zero dDdx", {{"direction_type", 1}}, {{}, {0, 0, 1}}, 0.5f, 0.5f},
        {"zero dDdy", {{"direction_type", 2}}, {{}, {0, 0, 1}}, 0.5f, 0.5f},
        {"singular object", {{"direction_type", 4}}, {{}, {0, 0, 1}, {}, {}, {}, &singular}, 0.5f, 0.5f},
        {"zero direction, perpendicular", {{"type", 1}, {"direction_type", 1}}, {}, 1.0f, 1.0f},
        {"zero direction, Fresnel is grazing", {{"type", 2}, {"direction_type", 1}}, {}, 1.0f, 1.0f},
    };
    PatternScene scene;
    std::vector<Plugin*> plugins;
    for (const FalloffCase& c : cases) plugins.push_back(falloff(scene, c.settings));
    // These two need a vector parameter, which the settings table can't carry. A zero explicit
    // direction must give the same 0.5 as the other degenerate directions. (0, 3, 3) must be
    // normalised first: its z becomes 0.7071, so the value is about 0.146.
    Plugin* zeroExplicit = falloff(scene, {{"direction_type", 3}});
    scene.setVector(zeroExplicit, "explicit_dir", Vector());
    Plugin* tiltedExplicit = falloff(scene, {{"direction_type", 3}});
    scene.setVector(tiltedExplicit, "explicit_dir", Vector(0, 3, 3));
    scene.begin();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Shading& s = cases[i].shading;
        // The identity stands in for rows without a matrix. It is never asked for, because shade()
        // then passes a null instance.
        MatrixObject object(s.object ? *s.object : Matrix(1.0f));
        PluginBase instance;
        // The shade instance is a plain PluginBase, and the object is reachable only as an
        // interface attached to it. It is detached again at the end of the pass, while the object
        // still exists.
        instance.addInterface(&object, 0);
        // The cast is unchecked, but a null pointer stays null through it, so the assertion below
        // still catches a missing output and stops the test before the pointer is used.
        auto* output = static_cast<TextureFloatInterface*>(outputOf(plugins[i], "blend_output"));
        ASSERT_NE(output, nullptr);
        EXPECT_NEAR(output->getTexFloat(shade(scene, s, instance)), cases[i].value, 2e-6f);
        const float b = cases[i].blend;
        // The blend output above gives the raw value; the colour is tested against the clamped
        // one. At distance 150 that is grey(0) without extrapolation and grey(-0.5) with it.
        expectColorNear(colorOf(plugins[i])->getTexColor(shade(scene, s, instance)), grey(b), 2e-6f);
        instance.removeInterface(&object);
    }
    PluginBase none;
    expectColorNear(colorOf(zeroExplicit)->getTexColor(shade(scene, {}, none)), grey(0.5f));
    expectColorNear(colorOf(tiltedExplicit)->getTexColor(shade(scene, {}, none)), grey(0.5f - 0.5f * 0.70710677f));
}

// The input 1.7 replaces the falloff's own value and then meets the same clamp. It survives only
// with type 4 and dist_extrapolate together; type 2 with the flag still gives 1. The output's
// range depends on the type alone: 0 to 1, or plus and minus 1e18 for type 4 whether the flag is
// set or not. The connected texture's own range of 0 to 2 doesn't show in it.
TEST(TexFalloff, BlendInputClampingAndOutputRange) {
    PatternScene scene;
    struct Case {
        int type;
        int extrapolate;
        float blend;
        float low, high;  // the output's range
    } cases[] = {
        {0, 0, 1.0f, 0, 1}, {2, 1, 1.0f, 0, 1}, {3, 0, 1.0f, 0, 1}, {4, 0, 1.0f, -1e18f, 1e18f},
        {4, 1, 1.7f, -1e18f, 1e18f},
    };
    std::vector<Plugin*> plugins;
    for (const Case& c : cases) {
        Plugin* p = falloff(scene, {{"type", float(c.type)}, {"dist_extrapolate", float(c.extrapolate)},
                                    {"use_blend_input", 1}});
        scene.connect(p, "blend_input", scene.floatInput(1.7f, 0, 2));
        plugins.push_back(p);
    }
    // Without use_blend_input the connected texture is ignored, and the head-on view gives 0.
    Plugin* notUsed = falloff(scene, {});
    scene.connect(notUsed, "blend_input", scene.floatInput(1.7f, 0, 2));
    Plugin* coloured = falloff(scene, {{"type", 4}, {"dist_extrapolate", 1}});
    scene.connect(coloured, "color1", scene.colorInput({0.2f, 0.4f, 0.6f, 1}));
    scene.connect(coloured, "color2", scene.colorInput({1, 0.5f, 0, 0.5f}));
    scene.begin();
    PluginBase none;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        expectColorNear(colorOf(plugins[i])->getTexColor(shade(scene, {}, none)), grey(cases[i].blend));
        // Both start at a value that no row expects, so an unwritten bound is noticed.
        float lo = 7, hi = 7;
        static_cast<TextureFloatInterface*>(outputOf(plugins[i], "blend_output"))->getTexFloatBounds(lo, hi);
        EXPECT_EQ(lo, cases[i].low);
        EXPECT_EQ(hi, cases[i].high);
    }
    expectColorNear(colorOf(notUsed)->getTexColor(shade(scene, {}, none)), grey(0.0f));
    // The value is the weight of color2. Red is 1.5 * 0.2 - 0.5 * 1 = -0.2 and alpha is 1.5 * 1 -
    // 0.5 * 0.5 = 1.25, so neither end is clamped, alpha included.
    Shading far;
    far.point = TracePoint(0, 150, 0);  // value -0.5: 1.5 color1 - 0.5 color2
    expectColorNear(colorOf(coloured)->getTexColor(shade(scene, far, none)), AColor(-0.2f, 0.35f, 0.9f, 1.25f));
    // The colour range is the minimum and maximum of the two colours in each channel. Blue runs
    // from color2's 0 to color1's 0.6. Extrapolation does not widen it.
    AColor lo, hi;
    colorOf(coloured)->getTexColorBounds(lo, hi);
    EXPECT_EQ(lo, AColor(0.2f, 0.4f, 0, 0.5f));
    EXPECT_EQ(hi, AColor(1, 0.5f, 0.6f, 1));
}

}  // namespace
