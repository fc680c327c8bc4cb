// What the plug-in parameter harness asks of every number a driven interface returns: when
// every hostile value of the input was finite, the number is finite too. A number that is not
// ends the run with the class and each parameter it was given with its value, unless the class
// and one of those parameters are exempt (PluginParamsCheck.cpp lists why).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "qutils/Types.h"

namespace plugin_params {

// The input being driven: the class, the parameters set with a text of each value, and whether
// every number among the values was finite.
struct HostileInput {
    std::string className;
    std::vector<std::pair<std::string, std::string>> settings;
    bool finite = true;
};

// The input that the checks below report; set before each input is driven.
HostileInput& currentInput();

void expectFinite(const char* what, double value);
void expectFinite(const char* what, const QUtils::Color& value);
void expectFinite(const char* what, const QUtils::AColor& value);
void expectFinite(const char* what, const QUtils::Vector& value);
void expectFinite(const char* what, const QUtils::Matrix& value);
void expectFinite(const char* what, const QUtils::Transform& value);
void expectFinite(const char* what, const QUtils::TracePoint& value);

}  // namespace plugin_params
