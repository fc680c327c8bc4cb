#include "PluginParamsCheck.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plugin_params {

namespace {

// A class whose non-finite answers are allowed when it was given the parameter ("*": any).
struct Exemption {
    const char* className;
    const char* parameter;
};

// Operator nodes that do the plain arithmetic of the user's values: a division by 0 or a
// power of 0 to a negative exponent is infinite there by design.
const Exemption arithmeticNodes[] = {
    {"TexAColorOp", "*"},  // division
    {"TexFloatOp", "*"},   // power
};

bool matches(const Exemption& e, const HostileInput& input) {
    if (!e.className || input.className != e.className) return false;
    if (std::strcmp(e.parameter, "*") == 0) return true;
    for (const auto& setting : input.settings)
        if (setting.first == e.parameter) return true;
    return false;
}

bool exempt(const HostileInput& input) {
    for (const Exemption& e : arithmeticNodes)
        if (matches(e, input)) return true;
    return false;
}

void report(const char* what, double x, double y = 0.0, double z = 0.0) {
    const HostileInput& input = currentInput();
    if (!input.finite || exempt(input)) return;
    std::fprintf(stderr, "non-finite %s (%g, %g, %g) from class %s, given:\n", what, x, y, z, input.className.c_str());
    for (const auto& setting : input.settings)
        std::fprintf(stderr, "  %s = %s\n", setting.first.c_str(), setting.second.c_str());
    std::abort();
}

}  // namespace

HostileInput& currentInput() {
    static HostileInput input;
    return input;
}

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
