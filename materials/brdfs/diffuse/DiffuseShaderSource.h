// The OpenCL text and plain material description of BRDFDiffuse for the core's GPU path, item by
// item. On the GPU a colour texture replaces its colour (no multiplier) and the linear workflow
// uses a fixed gamma of 2.2.
#pragma once

#include <string>

#include "materials/brdfs/diffuse/DiffuseParams.h"
#include "materials/main/core/RTMtlInterface.h"
#include "qutils/ShaderSource.h"

namespace QUtils {

class DiffuseShaderSource {
public:
    // n: the instance number; name: the instance name (null reads as "").
    DiffuseShaderSource(GpuInstanceNumber n, const char* name, const DiffuseParams& params);

    // RTMtlInterface::emitShaderSource: 1 when text was written.
    int emit(const char* item, const char* resultVar, const char* target, ShaderSource& source, OCLData& data) const;

    // The kernel variable "<prefix>__<name>__<n>", the name's characters that an identifier
    // cannot hold written as '_'. Not cut: materials whose names share a long prefix keep apart.
    static std::string variableName(const char* prefix, const char* name, GpuInstanceNumber n);

private:
    int emitDescriptor(const char* target, ShaderSource& source, OCLData& data) const;
    int emitColor(bool diffuse, const char* resultVar, ShaderSource& source, OCLData& data) const;
    int emitInit(const char* target, ShaderSource& source, OCLData& data) const;
    int emitEval(const char* resultVar, ShaderSource& source) const;
    int emitTrace(const char* resultVar, ShaderSource& source) const;

    GpuInstanceNumber n;
    const char* name;
    const DiffuseParams& params;
    std::string diffuseVar, transparencyVar;
};

}  // namespace QUtils
