// Syntax check of material texts with the machine's clang, against the stand-in core's kernel
// library (core/opencl/kernel_scope.cl and material.cl): one kernel that declares what the texts
// read of the shading point and then runs the statements one after another in one scope, as a
// material's items share their variables (initBRDF's colours are read by evalBRDF and
// traceForward). The including test target defines QUIL_CORE_OPENCL_DIR (core/opencl).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/tests/OpenCLSyntaxCheck.h"
#include "framework/plugin/PluginBase.h"
#include "qutils/ShaderSource.h"

namespace quiltest {

// clang's diagnostics, or "" when the kernel compiles. functions: the texts' collected
// functions, placed before the kernel.
inline std::string compileMaterialStatements(const std::vector<std::string>& statements,
                                             const QUtils::ShaderSource& functions) {
    std::string program = "#include \"kernel_scope.cl\"\n#include \"material.cl\"\n";
    for (int i = 0; i < functions.getNumFunctions(); ++i) program += functions.getFunctionBody(i);
    program +=
        "__kernel void k(__global float* mtlData, __global RayState* rays, __global RenderData* renderData,\n"
        "                float4 prms0, float4 prms1, int reflectCaustics, int refractCaustics) {\n"
        "  __global RayState* rayState = rays + get_global_id(0);\n"
        "  float4 viewDir = rayState->rayViewDir, normal = rayState->rayHitNormal;\n"
        "  float4 lightDir = (float4)(0.0f, 0.0f, 1.0f, 0.0f), lightAmount = (float4)(1.0f);\n"
        "  float probLightSqr = 1.0f;\n"
        "  int backSide = 0;\n";
    for (const std::string& s : statements) program += s;
    program += "}\n";
    return openCLSyntaxErrors(program, "-Wno-unused-variable -Wno-constant-logical-operand -Wno-dangling-else");
}

// The statements compile; the test is skipped (after its other checks) when there is no clang.
inline void expectMaterialCompiles(const std::vector<std::string>& statements,
                                   const QUtils::ShaderSource& functions = QUtils::ShaderSource()) {
    if (!clangAvailable()) GTEST_SKIP() << "no clang on this machine: the OpenCL text was not compiled";
    EXPECT_EQ(compileMaterialStatements(statements, functions), "");
}

// Instance IDs that agree in their low 31 bits (5, 5 + 2^31), in their low 32 bits (5 + 2^32),
// and the largest ID, whose number is 20 digits long.
constexpr uint64_t instanceIDsApartInHighBits[] = {5, 0x80000005ull, 0x100000005ull, UINT64_MAX};

// The texts that items() emits for the material under each of the IDs above, one ID after the
// other; compiled in one kernel they show whether each instance names its variables apart.
template <class Items>
std::vector<std::string> itemsUnderHighBitInstanceIDs(Plugin& material, Items items) {
    std::vector<std::string> texts;
    for (uint64_t id : instanceIDsApartInHighBits) {
        material.setInstanceID(id);
        for (const std::string& text : items()) texts.push_back(text);
    }
    return texts;
}

}  // namespace quiltest
