/*
 * Converts floats to kernel literals; non-finite values are replaced by name before formatting,
 * since printf's spelling of them is no kernel literal.
 */
#include "maxcompat/library/OclLiteral.h"

#include <cmath>
#include <cstring>

#include "qutils/ShaderSource.h"

namespace maxtex {

namespace {

const char* nonFiniteName(float value) {
    if (std::isnan(value)) return "NAN";
    return value > 0.0f ? "INFINITY" : "-INFINITY";
}

// Formatted through the core's builder, which formats in the "C" locale.
std::string format(const char* fmt, float value) {
    QUtils::ShaderSource text;
    text.printf(fmt, double(value));
    return text.text();
}

}  // namespace

std::string oclFixed(float value) {
    if (!std::isfinite(value)) return nonFiniteName(value);
    // The format is "%f" followed by a plain letter f, the float suffix.
    return format("%ff", value);
}

std::string oclShortest(float value) {
    if (!std::isfinite(value)) return nonFiniteName(value);
    std::string text = format("%g", value);
    // 2 becomes "2.0" before the suffix, while "0.5" and "1e+20" already read as floating-point.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text + "f";
}

std::string oclFixedNoSuffix(float value) {
    if (!std::isfinite(value)) return nonFiniteName(value);
    return format("%f", value);
}

}  // namespace maxtex
