// The scalar nodes, the multi texture and the multi volume by material ID. Expected values from
// the nodes' formulas evaluated by hand.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/plugin/QuilVolumetric.h"
#include "qutils/ShadeData.h"
#include "qutils/ShadeInterfaces.h"
#include "textures/xsi/tests/XsiNodeScene.h"

using namespace QUtils;

namespace {

// One row of the operation table. A negative maxDisplacement leaves the result unclipped: 0.7 +
// 0.6 gives 1.3 with -1 and 1.0 with a limit of 1.
struct MathCase {
    int op;
    float a, b, maxDisplacement;
    float expected;
};

// Inputs given as plain numbers bind as constant float textures.
TEST(TexScalarMathBasic, OperationsAndClip) {
    // Operations 0 to 5 add, subtract, multiply, divide, take the smaller and take the larger
    // input. A division by 0 must give 0 rather than infinity, and the limit applies to the
    // result: the larger input 0.7 is cut to 0.65.
    const MathCase cases[] = {
        {0, 0.7f, 0.6f, 1.0f, 1.0f},   {0, 0.7f, 0.6f, -1.0f, 1.3f}, {1, 0.7f, 0.6f, -1.0f, 0.1f},
        {2, 0.5f, 0.6f, -1.0f, 0.3f},  {3, 0.6f, 0.3f, -1.0f, 2.0f}, {3, 0.6f, 0.0f, -1.0f, 0.0f},
        {4, 0.7f, 0.6f, -1.0f, 0.6f},  {5, 0.7f, 0.6f, -1.0f, 0.7f}, {5, 0.7f, 0.6f, 0.65f, 0.65f},
        {6, 0.7f, 0.6f, -1.0f, 0.0f},  // no operation chosen yet
    };
    for (const MathCase& c : cases) {
        SCOPED_TRACE(c.op);
        // Each row needs a new scene: a node that had already run a valid operation would keep it
        // when given 6, and the last row would not read 0.
        XsiNodeScene s("TexScalarMathBasic");
        s.setInt(s.texture, "op", c.op);
        s.setFloat(s.texture, "input1", c.a);
        s.setFloat(s.texture, "input2", c.b);
        s.setFloat(s.texture, "max_displacement", c.maxDisplacement);
        s.begin();
        EXPECT_NEAR(s.value(), c.expected, 1e-6f);
    }
}

// 3 * 4 = 12 has to survive the change to operation 9. A node that fell back to its state without
// an operation would give 0 instead.
TEST(TexScalarMathBasic, AnUnknownOperationKeepsThePreviousOne) {
    XsiNodeScene s("TexScalarMathBasic");
    s.setInt(s.texture, "op", 2);
    s.setFloat(s.texture, "input1", 3.0f);
    s.setFloat(s.texture, "input2", 4.0f);
    s.begin();
    s.setInt(s.texture, "op", 9);
    // The new operation is set in the middle of a frame, so the frame is closed and reopened to
    // let the node process it before the value is read.
    s.host.frameEnd();
    s.host.frameBegin(0.0);
    EXPECT_EQ(s.value(), 12.0f);
    float min, max;
    // Both inputs are constant, so the reported range shrinks to the product itself. It has to
    // follow the kept operation just as the value does.
    s.floatRange(min, max);
    EXPECT_EQ(min, 12.0f);
    EXPECT_EQ(max, 12.0f);
}

TEST(TexInterpLinear, Remap) {
    XsiNodeScene defaults("TexInterpLinear");
    defaults.begin();
    EXPECT_NEAR(defaults.value(), 0.5f, 1e-6f);

    // 3 lies halfway through the old range, (3 - 2) / (4 - 2) = 0.5, and halfway through the new
    // one is 10 + 0.5 * 10 = 15.
    XsiNodeScene s("TexInterpLinear");
    s.setFloat(s.texture, "input", 3.0f);
    s.setFloat(s.texture, "oldrange_min", 2.0f);
    s.setFloat(s.texture, "oldrange_max", 4.0f);
    s.setFloat(s.texture, "newrange_min", 10.0f);
    s.setFloat(s.texture, "newrange_max", 20.0f);
    s.begin();
    EXPECT_NEAR(s.value(), 15.0f, 1e-5f);

    // An old range of zero width would divide by zero in the remap; the node must answer exactly
    // 0.
    XsiNodeScene empty("TexInterpLinear");
    empty.setFloat(empty.texture, "oldrange_min", 0.5f);
    empty.setFloat(empty.texture, "oldrange_max", 0.5f);
    empty.begin();
    EXPECT_EQ(empty.value(), 0.0f);
}

TEST(TexDisplacacementRestrict, ClipsFromAbove) {
    struct Case {
        float input, maxDisplacement, expected, min, max;
    };
    // 1.5 is cut to a limit of 1, passes under the negative limit that turns clipping off, and 0.5
    // is already below the limit.
    for (const Case& c : {Case{1.5f, 1.0f, 1.0f, 1.0f, 1.0f}, Case{1.5f, -1.0f, 1.5f, 1.5f, 1.5f},
                          Case{0.5f, 1.0f, 0.5f, 0.5f, 0.5f}}) {
        XsiNodeScene s("TexDisplacacementRestrict");
        s.setFloat(s.texture, "input_tex", c.input);
        s.setFloat(s.texture, "max_displacement", c.maxDisplacement);
        s.begin();
        EXPECT_EQ(s.value(), c.expected);
        float min, max;
        // The range must be clipped like the value: a maximum left at 1.5 under a limit of 1 would
        // no longer describe what the node returns.
        s.floatRange(min, max);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
    }
}

struct IncidenceCase {
    const char* name;
    int mode;
    Vector custom;
    float bias, gain;
    int invert;
    float expected;
};

// Normal (0, 0, 1), ray straight down onto it.
TEST(TexSurfIncidence, ModesAndShaping) {
    // The cosine between the normal (0, 0, 1) and (0, 3, 3) once that is normalised: 3 / sqrt(18)
    // = 0.7071. Bias 0.25 takes it to 0.7071 / 1.5858, about 0.446.
    const float r = 1.0f / std::sqrt(2.0f);
    const IncidenceCase cases[] = {
        {"view head-on, no shaping", 6, {}, 0.5f, 0.5f, 0, 1.0f},
        {"+z", 4, {}, 0.5f, 0.5f, 0, 1.0f},
        {"-z", 5, {}, 0.5f, 0.5f, 0, 0.0f},
        {"unknown mode reads -x", 40, {}, 0.5f, 0.5f, 0, 0.0f},
        {"custom vector, normalised", 7, {0.0f, 3.0f, 3.0f}, 0.5f, 0.5f, 0, r},
        {"zero custom vector gives 0", 7, {}, 0.5f, 0.5f, 0, 0.0f},
        {"zero custom vector, view mode", 10, {}, 100.0f, 100.0f, 0, 0.0f},
        // t = 1 / sqrt(2) through bias 0.25: t / (2 (1 - t) + 1).
        {"bias 0.25", 7, {0.0f, 1.0f, 1.0f}, 0.25f, 0.5f, 0, r / (2 * (1 - r) + 1)},
        // bias and gain 0 act as 1e-6: t = 1 stays 1 through both.
        {"bias and gain 0", 6, {}, 0.0f, 0.0f, 0, 1.0f},
        // gain 0.25 at t = 1: k = 2 * (1 - 2) = -2; (k - 1) / (k - 1) = 1; invert gives 0.
        {"invert", 6, {}, 0.5f, 0.25f, 1, 0.0f},
        // A bias or gain of 1 makes a denominator 0 where 0 and 1 must stay put: t = 0 (mode +x)
        // and t = 1 (mode +z) keep their values; invert shows them unclamped.
        {"bias 1 at t = 0", 0, {}, 1.0f, 0.5f, 1, 1.0f},
        {"gain 1 at t = 0", 0, {}, 0.5f, 1.0f, 1, 1.0f},
        {"gain 1 at t = 1", 4, {}, 0.5f, 1.0f, 1, 0.0f},
        // Bias 1 takes every t above 0 to 1, also one so small that 1 - t rounds to 1.
        {"bias 1 at t = 1e-9", 7, {1.0f, 0.0f, 1e-9f}, 1.0f, 0.5f, 1, 0.0f},
    };
    for (const IncidenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        XsiNodeScene s("TexSurfIncidence");
        s.setInt(s.texture, "inc_mode", c.mode);
        s.set(s.texture, "custom_vector", ParamItem::fromVector(c.custom));
        s.setFloat(s.texture, "bias", c.bias);
        s.setFloat(s.texture, "gain", c.gain);
        s.setInt(s.texture, "invert", c.invert);
        s.begin();
        QuilContext rc = s.context();
        rc.smoothNormal = Vector(0.0f, 0.0f, 1.0f);
        // The ray points into the surface, opposite to the normal, so view mode has to measure
        // against the reversed ray to reach 1.
        rc.rayDir = Vector(0.0f, 0.0f, -1.0f);
        const float v = s.value(rc);
        // The zero vectors and zero denominators in the table would surface as NaN, so it gets its
        // own check ahead of the comparison.
        EXPECT_FALSE(std::isnan(v));
        EXPECT_NEAR(v, c.expected, 1e-5f);
    }
}

TEST(TexSurfIncidence, GrazingAndBeforeTheFirstFrame) {
    XsiNodeScene s("TexSurfIncidence");
    s.setInt(s.texture, "inc_mode", 6);
    s.setFloat(s.texture, "bias", 0.5f);
    s.setFloat(s.texture, "gain", 0.5f);
    QuilContext rc = s.context();
    rc.smoothNormal = Vector(0.0f, 0.0f, 1.0f);
    rc.rayDir = Vector(1.0f, 0.0f, 0.0f);
    // Read before begin(), so the node has to answer without any frame having started.
    EXPECT_EQ(s.value(rc), 0.0f);
    s.begin();
    EXPECT_EQ(s.value(rc), 0.0f);
    // Turning the ray head-on shows that the 0 after begin() came from the grazing angle and not
    // from a node that was still idle.
    rc.rayDir = Vector(0.0f, 0.0f, -1.0f);
    EXPECT_EQ(s.value(rc), 1.0f);
}

// Shade data that answers a fixed material ID.
class MaterialShadeData : public QuilShadeData, public SurfaceInfoInterface {
public:
    // The object registers itself as its own surface information. The cast selects the
    // SurfaceInfoInterface base, and the destructor must pass the same pointer to take it out
    // again.
    explicit MaterialShadeData(int id) : id(id) { addInterface(static_cast<SurfaceInfoInterface*>(this), 0); }
    ~MaterialShadeData() override { removeInterface(static_cast<SurfaceInfoInterface*>(this)); }
    PluginBase* getPlugin() override { return this; }
    int getMaterialID(const QuilContext&) override { return id; }
    int getSecondFaceValue(const QuilContext&) override { return 0; }
    int id;
};

// A hit with that material ID; -2 for a hit without surface information.
float multiAt(XsiNodeScene& s, int id) {
    // The shade data lives on the stack and the context only points to it, so both stay local to
    // this call.
    MaterialShadeData data(id);
    QuilContext rc = s.context();
    // The marker is -2 because -1 is itself an ID that the cases pass in.
    if (id != -2) rc.shadeData = &data;
    return s.value(rc);
}

// Texture i returns i + 1, so expected is the one-based position of the chosen texture, and 0
// means none was chosen.
struct MultiCase {
    const char* name;
    std::vector<int> ids;
    int textures;
    int materialID;
    float expected;
};

TEST(TexXSIMulti, ChoosesByMaterialID) {
    // With IDs [3] and three textures, the missing entries count as -1; a hit without surface
    // information also reads as -1 and so takes the second texture, 2. A list holding nothing but
    // -1 switches the node off, even for a hit whose ID is -1.
    const MultiCase cases[] = {
        {"second of [3, 7]", {3, 7}, 2, 7, 2.0f},
        {"no match", {3, 7}, 2, 5, 0.0f},
        {"no surface information picks the first filled -1", {3}, 3, -2, 2.0f},
        {"all -1: disabled", {-1, -1}, 2, -1, 0.0f},
        {"no IDs: disabled", {}, 2, -1, 0.0f},
        {"IDs past the textures are not read", {3, 7, 9}, 2, 9, 0.0f},
    };
    for (const MultiCase& c : cases) {
        SCOPED_TRACE(c.name);
        XsiNodeScene s("TexXSIMulti");
        std::vector<Plugin*> textures;
        for (int i = 0; i < c.textures; ++i) textures.push_back(s.floatFixture(float(i + 1)));
        s.setPlugins(s.texture, "textures", textures);
        s.set(s.texture, "ids_list", ParamItem::intList(c.ids));
        s.begin();
        EXPECT_EQ(multiAt(s, c.materialID), c.expected);
    }
}

TEST(TexXSIMulti, BoundsAndFrames) {
    XsiNodeScene s("TexXSIMulti");
    // The middle element has no float interface. It must not disturb the bounds, which come from
    // -2 and 5, and choosing it gives 0.
    s.setPlugins(s.texture, "textures", {s.floatFixture(-2.0f), s.create("TexFixtureCommon"), s.floatFixture(5.0f)});
    s.set(s.texture, "ids_list", ParamItem::intList({1, 2, 3}));
    s.begin();
    float min, max;
    s.floatRange(min, max);
    EXPECT_EQ(min, -2.0f);
    EXPECT_EQ(max, 5.0f);
    EXPECT_EQ(multiAt(s, 2), 0.0f);  // an element without a float interface
    s.host.frameBegin(0.0);           // frame begin after frame begin replaces the arrays
    EXPECT_EQ(multiAt(s, 3), 5.0f);
    s.host.frameEnd();  // after frame end: empty and disabled
    EXPECT_EQ(multiAt(s, 3), 0.0f);
    s.floatRange(min, max);
    EXPECT_EQ(min, 0.0f);
    EXPECT_EQ(max, 0.0f);
    // Reopens the frame, so the scene is torn down in the state begin() left it in.
    s.host.frameBegin(0.0);
}

// A volume with a fixed IOR and transmittance that marks the segments it shades.
class FixedVolume : public QuilVolumetric {
public:
    FixedVolume(float ior, float transmittance) : QuilVolumetric(nullptr), ior(ior), transmittance(transmittance) {}
    // The return value 7 and the IOR written as a colour prove that the call was forwarded and to
    // which volume; the node itself returns 0 when it chooses none.
    int sampleSegment(QuilContext& sc) override {
        sc.mtlResult.color = Color(ior, ior, ior);
        return 7;
    }
    float getIOR(QuilContext&) override { return ior; }
    float getMaxTransmittance(QuilContext&) override { return transmittance; }
    float ior, transmittance;
};

struct VolumeScene : XsiNodeScene {
    VolumeScene() : XsiNodeScene("volumeXSIMulti") {}
    QuilVolume* volume() { return VolumetricInterface::volumeOf(texture); }
    // Shades one segment as a hit with the given ID. The caller's context outlives the local shade
    // data, so the pointer is cleared before returning.
    int segment(int id, QuilContext& rc) {
        MaterialShadeData data(id);
        rc.shadeData = &data;
        const int r = volume()->sampleSegment(rc);
        rc.shadeData = nullptr;
        return r;
    }
};

TEST(volumeXSIMulti, HandsSegmentsToTheChosenVolume) {
    // Declared before the scene, so that the volumes are destroyed after the scene that points to
    // them.
    FixedVolume thin(0.5f, 0.25f), dense(1.5f, 0.75f);
    VolumeScene s;
    s.setPlugins(s.texture, "volumes", {&thin, &dense});
    s.set(s.texture, "ids_list", ParamItem::intList({4, 9}));
    s.begin();
    ASSERT_NE(s.volume(), nullptr);
    QuilContext rc = s.context();
    EXPECT_EQ(s.segment(9, rc), 7);
    EXPECT_EQ(rc.mtlResult.color, Color(1.5f, 1.5f, 1.5f));
    // The context carries no shade data here, so these answers cover the whole list: 1.0 equals
    // the mean of 0.5 and 1.5, and 0.75 is the larger of the two bounds.
    EXPECT_EQ(s.volume()->getIOR(rc), 1.0f);
    EXPECT_EQ(s.volume()->getMaxTransmittance(rc), 0.75f);

    // No volume for material 5: the segment has no effect.
    rc.mtlResult.alpha = rc.mtlResult.color = Color(0.3f, 0.3f, 0.3f);
    // Colour and alpha were preset to 0.3, so the zeros below show that the node overwrites old
    // results instead of leaving them.
    EXPECT_EQ(s.segment(5, rc), 0);
    EXPECT_EQ(rc.mtlResult.color, Color(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(rc.mtlResult.alpha, Color(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(rc.mtlResult.transparency, Color(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(rc.mtlResult.alphaTransparency, Color(1.0f, 1.0f, 1.0f));

    // After frame end: no volumes, so the IOR is 1 and the bound 0.
    s.host.frameEnd();
    // ID 9 matched before the frame ended, so the 0 here comes from the emptied volume list.
    EXPECT_EQ(s.segment(9, rc), 0);
    EXPECT_EQ(s.volume()->getIOR(rc), 1.0f);
    EXPECT_EQ(s.volume()->getMaxTransmittance(rc), 0.0f);
    s.host.frameBegin(0.0);
}

TEST(volumeXSIMulti, DisabledByIDsOfMinusOne) {
    FixedVolume thin(0.5f, 0.25f);
    VolumeScene s;
    s.setPlugins(s.texture, "volumes", {&thin});
    s.set(s.texture, "ids_list", ParamItem::intList({-1}));
    s.begin();
    QuilContext rc = s.context();
    // The hit's ID equals the list entry, yet no segment is forwarded: -1 disables and does not
    // match.
    EXPECT_EQ(s.segment(-1, rc), 0);
    EXPECT_EQ(rc.mtlResult.transparency, Color(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(s.volume()->getIOR(rc), 0.5f);  // the queries ignore the material ID
}

}  // namespace
