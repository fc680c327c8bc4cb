#include "PluginParamsCheck.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace plugin_params {

namespace {

// An answer whose non-finite values are allowed: an output of a class, or the class's own
// interfaces ("") while its integer parameter selects one of two operations.
struct Exemption {
    const char* className;
    const char* output;
    const char* selector;
    long long selected[2];
};

// Operator nodes that do the plain arithmetic of the user's values: a division by 0, or 0 raised
// to a negative power, is infinite there by design. Their other operations are checked.
const Exemption arithmeticNodes[] = {
    {"TexAColorOp", "division", nullptr, {}},
    {"TexAColorOp", "power", nullptr, {}},
    {"TexAColorOp", "", "mode", {5, 6}},  // the colour is the power or the division
    {"TexFloatOp", "ratio", nullptr, {}},
    {"TexFloatOp", "power", nullptr, {}},
};

std::string& currentOutput() {
    static std::string output;
    return output;
}

bool matches(const Exemption& e, const HostileInput& input) {
    if (input.className != e.className || currentOutput() != e.output) return false;
    if (!e.selector) return true;
    const Setting* setting = input.inForce(e.selector);
    return setting && setting->isInteger && (setting->integer == e.selected[0] || setting->integer == e.selected[1]);
}

bool exempt(const HostileInput& input) {
    for (const Exemption& e : arithmeticNodes)
        if (matches(e, input)) return true;
    return false;
}

void report(const char* what, double x, double y = 0.0, double z = 0.0) {
    const HostileInput& input = currentInput();
    if (!input.inRange || exempt(input)) return;
    std::fprintf(stderr, "non-finite %s (%g, %g, %g) from class %s%s%s, given:\n", what, x, y, z,
                 input.className.c_str(), currentOutput().empty() ? "" : ", output ", currentOutput().c_str());
    for (const Setting& setting : input.settings)
        std::fprintf(stderr, "  %s = %s\n", setting.name.c_str(), setting.text.c_str());
    std::abort();
}

}  // namespace

// The edges are the floats a parameter holds: the float nearest 1e-6 lies just below the double.
constexpr double smallestMagnitude = 1e-6f, largestMagnitude = 1e6f;

bool floatInRange(double value) {
    const double magnitude = std::fabs(value);
    return magnitude == 0.0 || (magnitude >= smallestMagnitude && magnitude <= largestMagnitude);
}

bool integerInRange(double value) { return value >= -65536.0 && value <= 65536.0; }

const Setting* HostileInput::inForce(const std::string& name) const {
    for (auto it = settings.rbegin(); it != settings.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

void HostileInput::judgeValuesInForce() {
    inRange = true;
    for (const Setting& setting : settings)
        if (inForce(setting.name) == &setting && !setting.inRange) inRange = false;
}

HostileInput& currentInput() {
    static HostileInput input;
    return input;
}

void setCurrentOutput(const char* name) { currentOutput() = name ? name : ""; }

void expectFinite(const char* what, double value) {
    if (!std::isfinite(value)) report(what, value);
}

void expectFinite(const char* what, const QUtils::Color& value) {
    if (!std::isfinite(value.r) || !std::isfinite(value.g) || !std::isfinite(value.b))
        report(what, value.r, value.g, value.b);
}

void expectFinite(const char* what, const QUtils::AColor& value) {
    expectFinite(what, value.color);
    expectFinite(what, double(value.alpha));
}

void expectFinite(const char* what, const QUtils::Vector& value) {
    if (!std::isfinite(value.x) || !std::isfinite(value.y) || !std::isfinite(value.z))
        report(what, value.x, value.y, value.z);
}

void expectFinite(const char* what, const QUtils::Matrix& value) {
    for (const QUtils::Vector& column : value.f) expectFinite(what, column);
}

void expectFinite(const char* what, const QUtils::Transform& value) {
    expectFinite(what, value.m);
    expectFinite(what, value.offs);
}

void expectFinite(const char* what, const QUtils::TracePoint& value) {
    if (!std::isfinite(value.x) || !std::isfinite(value.y) || !std::isfinite(value.z))
        report(what, value.x, value.y, value.z);
}

}  // namespace plugin_params
