// Syntax check of emitted OpenCL statements with the machine's clang, against the core's kernel
// library: one kernel holding each request's statements in a block of its own (with its float4
// result variable declared), after the collected functions.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/tests/OpenCLSyntaxCheck.h"
#include "maxcompat/tests/TexMaxScene.h"
#include "qutils/ShaderSource.h"

// The hit point as the UVW generators' texts read it.
const char* const hitPoint =
    "(float4)(rayState->rayHitPoint.x, rayState->rayHitPoint.y, rayState->rayHitPoint.z, 0.0f);\n";

inline void copyFunctionsForTest(QUtils::ShaderSource& to, const QUtils::ShaderSource& from) {
    for (int i = 0; i < from.getNumFunctions(); ++i)
        if (to.findFunctionIndex(from.getFunctionName(i)) == -1)
            to.addFunction(from.getFunctionName(i), from.getFunctionBody(i));
}

using quiltest::clangAvailable;

// Each plug-in's text for each output (into "r", target "OCL"), plug-in by plug-in, into one data
// block; the functions they add are collected once each.
inline std::vector<std::string> collectTexts(const std::vector<Plugin*>& plugins,
                                             std::initializer_list<const char*> outputs,
                                             QUtils::ShaderSource& functions, QUtils::OCLData& data) {
    std::vector<std::string> texts;
    for (Plugin* p : plugins)
        for (const char* output : outputs) {
            QUtils::ShaderSource text;
            EXPECT_EQ(gpuOf(p)->getSource(output, "r", "OCL", text, data), 1) << output;
            copyFunctionsForTest(functions, text);
            texts.push_back(text.text());
        }
    return texts;
}

// clang's diagnostics, or "" when the kernel compiles.
inline std::string compileStatements(const std::vector<std::string>& statements, const QUtils::ShaderSource& functions,
                                     const char* resultVar) {
    std::string program =
        "#include \"noise.cl\"\n#include \"kernel_scope.cl\"\n"
        "#define color 0\n#define bumpVector 1\n#define OCL 0\n"
        "float4 fixtureColor(int output, int target) { return (float4)(0.25f); }\n";
    for (int i = 0; i < functions.getNumFunctions(); ++i) program += functions.getFunctionBody(i);
    program +=
        "__kernel void k(__global float* mtlData, __global RayState* rays, __global RenderData* renderData, "
        "__global float4* out) {\n  __global RayState* rayState = rays + get_global_id(0);\n";
    for (const std::string& s : statements)
        program += "  {\n  float4 " + std::string(resultVar) + ";\n" + s + "  out[0] += " + resultVar + ";\n  }\n";
    program += "}\n";
    return quiltest::openCLSyntaxErrors(program, "-Wno-constant-logical-operand -Wno-dangling-else");
}

// The statements compile; the test is skipped (after its other checks) when there is no clang.
inline void expectCompiles(const std::vector<std::string>& statements, const QUtils::ShaderSource& functions,
                           const char* resultVar) {
    if (!clangAvailable()) GTEST_SKIP() << "no clang on this machine: the OpenCL text was not compiled";
    EXPECT_EQ(compileStatements(statements, functions, resultVar), "");
}
