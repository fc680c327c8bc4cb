// Writes fixed lines of a material's OpenCL text with every "%i" replaced by the material's
// instance number and every "%s" by the result variable, so several materials share one kernel.
// No printf: the lines hold no other conversion, and the text does not follow the locale.
#pragma once

#include <initializer_list>
#include <string>

#include "materials/main/core/RTMtlInterface.h"
#include "qutils/ShaderSource.h"

namespace QUtils {

class ShaderLines {
public:
    ShaderLines(ShaderSource& source, GpuInstanceNumber n, const char* resultVar)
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

// The start of a reflection ray in a material's OpenCL text: the back side turned towards the
// ray, then the mirror direction, or the glossy branch's sample pair (the caller goes on with
// its lobe and closes the branch).
inline void writeReflectRayStart(const ShaderLines& lines) {
    lines({"  if (backSide_%i) {\n", "    normal_%i=-normal_%i;\n", "    gnormal_%i=-gnormal_%i;\n",
           "    backSide_%i=!backSide_%i;\n", "  }\n", "  float4 reflectDir;\n", "  float probRaySqr=1e18f;\n",
           "  if (reflectGlossiness_%i<0.0f) {\n", "    const float IdotN = dot( viewDir, normal_%i );\n",
           "    reflectDir = viewDir - normal_%i*(2.0f*IdotN);\n", "    reflectDir.w=0.0f;\n",
           "    reflectDir=normalize(reflectDir);\n", "  } else {\n", "    int seed = (int) RAY_STATE_SEED;\n",
           "    int currentDepth = (int) RAY_STATE_DEPTH;\n", "    int traceIndex = (int) RAY_STATE_TRACE_INDEX;\n",
           "    float2 uv=nmcFast2_cl(seed, traceIndex, currentDepth, 0, prms0, prms1);\n"});
}

}  // namespace QUtils
