/*
 * Pins down which parameter values count as in range and when an infinite answer ends the process.
 * Two tables exercise the range predicates directly, and the other tests build inputs from
 * hand-made settings. The helper answer fills the shared current input, has it judged, names the
 * output and only then reports the value, because expectFinite is given just a label and a number
 * and takes the class and output from that shared state.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "fuzz/PluginParamsCheck.h"

using namespace plugin_params;

TEST(PluginParamsRange, FloatsAreZeroOrBetweenAMillionthAndAMillion) {
    // The values are doubles, so the float rows widen exactly and keep their distance from the
    // bound instead of being rounded onto it.
    const struct {
        double value;
        bool inRange;
    } rows[] = {{0.0, true},       {-0.0, true},     {1e-6, true},    {-1e-6, true},        {1e6, true},
                {-1e6, true},      {65536.0, true},  {0.5, true},     {9.9e-7, false},      {1.000001e6, false},
                {1e30, false},     {-1e30, false},   {1e-30, false},  {NAN, false},         {INFINITY, false},
                {-INFINITY, false},
                // The float nearest a millionth lies just below it; the float below that is out.
                {1e-6f, true},     {-1e-6f, true},   {std::nextafter(1e-6f, 0.0f), false}};
    for (const auto& row : rows) EXPECT_EQ(floatInRange(row.value), row.inRange) << row.value;
}

TEST(PluginParamsRange, IntegersLieWithin65536) {
    const struct {
        double value;
        bool inRange;
    } rows[] = {{0, true}, {65536, true}, {-65536, true}, {65537, false}, {-65537, false}, {2147483647.0, false}, {NAN, false}};
    for (const auto& row : rows) EXPECT_EQ(integerInRange(row.value), row.inRange) << row.value;
}

namespace {

// The defaults describe a setting that is not an integer; only the mode settings below pass a
// number with isInteger set.
Setting setting(const char* name, bool inRange, long long integer = 0, bool isInteger = false) {
    Setting s;
    s.name = name;
    s.text = "value";
    s.inRange = inRange;
    s.integer = integer;
    s.isInteger = isInteger;
    return s;
}

// Drives one answer of an input as the harness does.
void answer(const char* className, std::vector<Setting> settings, const char* output, double value) {
    HostileInput& input = currentInput();
    // Starts from an empty input so that settings from an earlier call cannot affect this one.
    input = HostileInput();
    input.className = className;
    input.settings = std::move(settings);
    // Must follow the settings, since inRange is worked out from them.
    input.judgeValuesInForce();
    setCurrentOutput(output);
    expectFinite("answer", value);
    setCurrentOutput(nullptr);
}

}  // namespace

TEST(PluginParamsRange, OnlyTheValuesInForceCount) {
    HostileInput input;
    // The later "a" overrides the first, so the out-of-range entry at index 0 does not count and
    // the input is in range. The out-of-range "b" added below overrides the good one and turns the
    // result.
    input.settings = {setting("a", false), setting("b", true), setting("a", true)};
    input.judgeValuesInForce();
    EXPECT_TRUE(input.inRange);
    input.settings.push_back(setting("b", false));
    input.judgeValuesInForce();
    EXPECT_FALSE(input.inRange);
    // Looked up after push_back, which may move the settings and leave earlier pointers dangling.
    ASSERT_NE(input.inForce("a"), nullptr);
    EXPECT_EQ(input.inForce("a"), &input.settings[2]);
    EXPECT_EQ(input.inForce("c"), nullptr);
}

// The plain calls must return normally, as an abort there would end the whole test program.
// EXPECT_DEATH runs its statement in a child process, so the input set there does not reach the
// parent.
TEST(PluginParamsRangeDeathTest, AnInfiniteAnswerEndsTheRunUnlessExempt) {
    const double inf = std::numeric_limits<double>::infinity();
    // Outside the range, any answer passes.
    answer("TexChecker", {setting("color1", false)}, "", inf);
    // The operator nodes' division and power may be infinite; nothing else of theirs.
    answer("TexAColorOp", {}, "division", inf);
    answer("TexAColorOp", {}, "power", inf);
    // With no output name the integer mode decides: 6 may be infinite, while 3 further down may
    // not.
    answer("TexAColorOp", {setting("mode", true, 6, true)}, "", inf);
    answer("TexFloatOp", {}, "ratio", inf);
    answer("TexFloatOp", {}, "power", inf);
    EXPECT_DEATH(answer("TexChecker", {setting("color1", true)}, "", inf), "non-finite answer .* class TexChecker");
    EXPECT_DEATH(answer("TexAColorOp", {}, "sum", inf), "output sum");
    EXPECT_DEATH(answer("TexAColorOp", {setting("mode", true, 3, true)}, "", inf), "TexAColorOp");
    EXPECT_DEATH(answer("TexFloatOp", {}, "product", inf), "output product");
}
