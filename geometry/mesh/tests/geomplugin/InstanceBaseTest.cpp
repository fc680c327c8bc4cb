// The node-level instance base on its own: user-attribute texts, per-sample tables, mirrored
// and singular transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geometry/mesh/BaseInstance.h"
#include "qutils/SceneHost.h"

using namespace QUtils;

namespace {

// Checks BaseInstance without a scene: a small concrete subclass passes null or plain values for
// everything but the attribute text and the base placement. The attribute tests construct an
// instance from a text and look the names up again. The sample tests hand transforms and times to
// compileGeometry and then read the public per-sample tables, which share the motion sample as
// their index and stay filled until clearGeometry. The orientation of sample 0 decides the sign of
// the normal matrices of the later samples too.
class TestInstance : public BaseInstance {
public:
    explicit TestInstance(const char* attributes, const TraceTransform& base = TraceTransform(1))
        : BaseInstance(nullptr, nullptr, nullptr, 0, nullptr, nullptr, base, 0, attributes, 1) {}
    PluginBase* getShadeData(QuilContext&) override { return nullptr; }
    PluginBase* getShadeInstance(QuilContext&) override { return nullptr; }
};

struct AttributeCase {
    const char* text;
    std::vector<std::pair<std::string, std::string>> stored;
    std::vector<std::string> absent;
};

TEST(UserAttributes, ParseAsWritten) {
    // An entry ends at a semicolon, and the last one needs none. The first value of a repeated
    // name wins, an entry without an equals sign adds nothing, and blanks belong to names and
    // values. An empty name or a second equals sign ends the parsing: of "c=3;a=1=2;b=3" only c is
    // stored.
    const AttributeCase cases[] = {
        {"a=1;b=2", {{"a", "1"}, {"b", "2"}}, {}},
        {"a=1;a=2", {{"a", "1"}}, {}},
        {"a=1;b", {{"a", "1"}}, {"b"}},
        {"=1;b=2", {}, {"b"}},
        {"a=1=2;b=3", {}, {"a", "b"}},
        {"c=3;a=1=2;b=3", {{"c", "3"}}, {"a", "b"}},
        {" a = x y ;", {{" a ", " x y "}}, {"a"}},
        {"e=;f=6", {{"e", ""}, {"f", "6"}}, {}},
        {"g=7", {{"g", "7"}}, {}},
    };
    for (const AttributeCase& c : cases) {
        TestInstance inst(c.text);
        for (const auto& pair : c.stored) {
            const char* value = inst.getUserAttribute(pair.first.c_str());
            ASSERT_NE(value, nullptr) << c.text << " / " << pair.first;
            EXPECT_EQ(std::string(value), pair.second) << c.text;
        }
        for (const std::string& name : c.absent) EXPECT_EQ(inst.getUserAttribute(name.c_str()), nullptr) << c.text;
        // The count exposes entries stored under a name that neither list mentions.
        EXPECT_EQ(inst.userAttributes.keyCount(), int(c.stored.size())) << c.text;
    }
    TestInstance none(nullptr);
    EXPECT_EQ(none.getUserAttribute("a"), nullptr);
}

TEST(UserAttributes, OverlongNamesAndValuesAreCut) {
    // Both lengths have to stay above maxAttributeLength; otherwise substr returns the whole
    // string and no cut is tested.
    const std::string longName(400, 'n'), longValue(1000, 'v');
    TestInstance inst((longName + "=" + longValue + ";b=2").c_str());
    const char* value = inst.getUserAttribute(longName.substr(0, maxAttributeLength).c_str());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::string(value), longValue.substr(0, maxAttributeLength));
    // The tail of the cut value has to be skipped up to the semicolon, or this entry would be
    // lost.
    ASSERT_NE(inst.getUserAttribute("b"), nullptr);
    EXPECT_STREQ(inst.getUserAttribute("b"), "2");
}

TraceTransform scaledRotation(float s, const TracePoint& offset) {
    // s times a rotation by 90 degrees about z.
    return TraceTransform(Matrix(Vector(0, s, 0), Vector(-s, 0, 0), Vector(0, 0, s)), offset);
}

TEST(InstanceSamples, TablesOfOneSample) {
    TestInstance inst(nullptr, TraceTransform(Matrix(2.0f), TracePoint(1, 2, 3)));
    const TraceTransform tm = scaledRotation(2.0f, TracePoint(5, 0, -1));
    const double time = 0.25;
    inst.compileGeometry(nullptr, &tm, &time, 1);
    ASSERT_EQ(inst.sampleCount, 1);
    EXPECT_EQ(inst.flipped, 0);
    EXPECT_EQ(inst.sampleTimes[0], 0.25);
    // Normal matrix of s R is s^2 R.
    EXPECT_EQ(inst.sampleNormalMatrices[0], Matrix(Vector(0, 4, 0), Vector(-4, 0, 0), Vector(0, 0, 4)));
    EXPECT_EQ(inst.baseNormalMatrix, Matrix(4.0f));
    // Inverse undoes the transform; to-base maps the world point into the base placement.
    const TracePoint p(0.5, -1.5, 2.0);
    // The world point is (8, 1, 3): x = -2 * -1.5 + 5, y = 2 * 0.5, z = 2 * 2 - 1.
    const TracePoint back = inst.sampleInverses[0].transformPoint(tm.transformPoint(p));
    EXPECT_NEAR(back.x, p.x, 1e-6);
    EXPECT_NEAR(back.y, p.y, 1e-6);
    EXPECT_NEAR(back.z, p.z, 1e-6);
    const TracePoint inBase = inst.sampleToBase[0].transformPoint(tm.transformPoint(p));
    EXPECT_NEAR(inBase.x, 2 * p.x + 1, 1e-6);
    EXPECT_NEAR(inBase.y, 2 * p.y + 2, 1e-6);
    EXPECT_NEAR(inBase.z, 2 * p.z + 3, 1e-6);
    inst.clearGeometry(nullptr);
    EXPECT_EQ(inst.sampleCount, 0);
    EXPECT_EQ(inst.sampleTimes, nullptr);
}

TEST(InstanceSamples, MirroredFirstSampleNegatesEveryNormalMatrix) {
    TestInstance inst(nullptr);
    const TraceTransform tms[2] = {TraceTransform(Matrix(Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), TracePoint()),
                                   TraceTransform(1)};
    const double times[2] = {0.0, 1.0};
    inst.compileGeometry(nullptr, tms, times, 2);
    EXPECT_EQ(inst.flipped, 1);
    // The cofactor matrix of the mirror is diag(1, -1, -1); negated it maps normals as the mirror does.
    EXPECT_EQ(inst.sampleNormalMatrices[0], Matrix(Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)));
    // The identity has a positive determinant and would give +1 by itself; the minus sign comes
    // from sample 0.
    EXPECT_EQ(inst.sampleNormalMatrices[1], Matrix(-1.0f));
}

TEST(InstanceSamples, SingularTransformGivesZeroInverseAndOneLogLine) {
    StandInRenderer renderer;
    TestInstance inst(nullptr);
    const TraceTransform flat(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 0)), TracePoint(1, 2, 3));
    const TraceTransform tms[3] = {flat, flat, TraceTransform(1)};
    const double times[3] = {0.0, 0.5, 1.0};
    inst.compileGeometry(&renderer, tms, times, 3);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(inst.sampleInverses[i].m, Matrix(0.0f));
        EXPECT_EQ(inst.sampleInverses[i].offs, TracePoint());
        // Dividing by the zero determinant would leave infinities or NaN in this table.
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(inst.sampleToBase[i].m.f[j][k]));
    }
    EXPECT_EQ(inst.sampleInverses[2].m, Matrix(1.0f));
    // Two samples are singular, but one line is logged, and it names the first of them.
    ASSERT_EQ(renderer.log.getMessages().size(), 1u);
    EXPECT_EQ(renderer.log.getMessages()[0].text,
              "Singular object transform at motion sample 0; the object cannot be hit");
}

}  // namespace
