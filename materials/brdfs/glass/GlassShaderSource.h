// The plain material description of both glass plug-ins and the OpenCL text of BRDFGlass for the
// core's GPU path, item by item. On the GPU the texture multipliers play no part.
#pragma once

#include <string>

#include "materials/brdfs/glass/GlassParams.h"
#include "materials/main/core/RTMtlInterface.h"
#include "qutils/ShaderSource.h"

namespace QUtils {

class GlassShaderSource {
public:
    // n: the instance number; name: the instance name (null reads as ""); sharp: BRDFGlass (the
    // depth and exit colour lines of the description, and the OpenCL items).
    GlassShaderSource(GpuInstanceNumber n, const char* name, const GlassParams& params, bool sharp);

    // RTMtlInterface::emitShaderSource: 1 when text was written.
    int emit(const char* item, const char* resultVar, const char* target, ShaderSource& source, OCLData& data) const;

private:
    int emitDescriptor(const char* target, ShaderSource& source, OCLData& data) const;
    int emitInit(const char* target, ShaderSource& source, OCLData& data) const;
    int emitEval(ShaderSource& source) const;
    int emitTrace(const char* resultVar, ShaderSource& source) const;
    int emitColor(bool refraction, const char* resultVar, ShaderSource& source, OCLData& data) const;

    GpuInstanceNumber n;
    const char* name;
    const GlassParams& params;
    bool sharp;
    std::string transparencyVar, refractionVar, iorVar;
};

}  // namespace QUtils
