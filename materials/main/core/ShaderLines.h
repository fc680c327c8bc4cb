// Writes fixed lines of a material's OpenCL text with every "%i" replaced by the material's
// instance number and every "%s" by the result variable, so several materials share one kernel.
// No printf: the lines hold no other conversion, and the text does not follow the locale.
#pragma once

#include <initializer_list>
#include <string>

#include "qutils/ShaderSource.h"

namespace QUtils {

class ShaderLines {
public:
    ShaderLines(ShaderSource& source, int n, const char* resultVar)
        : source(source), n(std::to_string(n)), var(resultVar ? resultVar : "") {}
    void operator()(std::initializer_list<const char*> lines) const {
        for (const char* line : lines) source.append(expand(line).c_str());
    }

private:
    std::string expand(const char* line) const {
        std::string text;
        for (const char* c = line; *c; ++c) {
            if (c[0] == '%' && c[1] == 'i') {
                text += n;
                ++c;
            } else if (c[0] == '%' && c[1] == 's') {
                text += var;
                ++c;
            } else {
                text += *c;
            }
        }
        return text;
    }
    ShaderSource& source;
    std::string n;
    std::string var;
};

}  // namespace QUtils
