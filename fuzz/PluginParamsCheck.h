// What the plug-in parameter harness asks of every number a driven interface returns.
//
// The renderer's range: floats, doubles and colour or vector components that are 0 or of
// magnitude from 1e-6 to 1e6 (the float nearest 1e-6, just below it, included); integers from
// -65,536 to 65,536; strings, booleans, plug-ins and lists of any length (each element judged by
// its own value). When every value in force on the
// plug-in lies in that range, every number it returns is finite: one that is not ends the run
// with the class, the answer and each parameter it was given, unless that answer of the class is
// exempt (PluginParamsCheck.cpp lists why). A finite value outside the range may give inf where
// plain float arithmetic would; such inputs fail only on a crash, a sanitizer report or a hang.
#pragma once

#include <string>
#include <vector>

#include "qutils/Types.h"

namespace plugin_params {

// Whether a number lies in the renderer's range (above).
bool floatInRange(double value);
bool integerInRange(double value);

// One parameter as the input set it: the text of its value, whether every number in it lies in
// the renderer's range, and its integer value when it was given a single integer.
struct Setting {
    std::string name;
    std::string text;
    bool inRange = true;
    bool isInteger = false;
    long long integer = 0;
};

// The input being driven: the class and the parameters set, in order.
struct HostileInput {
    std::string className;
    std::vector<Setting> settings;
    // Whether the values in force (the last setting of each parameter) all lie in the range.
    bool inRange = true;
    // The last setting of the named parameter, or null.
    const Setting* inForce(const std::string& name) const;
    void judgeValuesInForce();
};

// The input that the checks below report; set before each input is driven.
HostileInput& currentInput();

// The output parameter whose interface is being driven; empty for the plug-in's own interfaces.
void setCurrentOutput(const char* name);

void expectFinite(const char* what, double value);
void expectFinite(const char* what, const QUtils::Color& value);
void expectFinite(const char* what, const QUtils::AColor& value);
void expectFinite(const char* what, const QUtils::Vector& value);
void expectFinite(const char* what, const QUtils::Matrix& value);
void expectFinite(const char* what, const QUtils::Transform& value);
void expectFinite(const char* what, const QUtils::TracePoint& value);

}  // namespace plugin_params
