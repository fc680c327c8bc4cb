// TexBitmap's OpenCL text compiled by the machine's clang in OpenCL mode, inside a kernel with
// the stand-ins of what the core's kernel provides (Matrix43 helpers, the ray state). The
// placement's source is replaced by a fixed uv. Skipped where no clang was found.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "framework/tests/texture/TextureTestScene.h"
#include "qutils/ShaderSource.h"

using namespace QUtils;

namespace {

// Joins the color text of one TexBitmap and the bump text of another into a single kernel and
// passes if clang accepts it. Both textures use the recording UVW generator, whose request lines
// withFixedPlacement turns into plain assignments; compile then hands the result to clang through
// a temporary file. The kernel is only checked, not run, so the helpers above the kernel need the
// right signatures but not real results, and the matrix inversion can stay empty.
const char* const kernelPrelude =
    "typedef struct { float4 col1, col2, col3, offs; } Matrix43;\n"
    "typedef struct { float4 rayHitNormal; } RayState;\n"
    "void matMakeIdentity43(Matrix43* m) { m->col1 = (float4)(1, 0, 0, 0); m->col2 = (float4)(0, 1, 0, 0);\n"
    "  m->col3 = (float4)(0, 0, 1, 0); m->offs = (float4)(0); }\n"
    "void matInvertSelf43(Matrix43* m) {}\n"
    "float4 matPostMultVec43MtxOnly(Matrix43* m, float4 v) { return m->col1 * v.x + m->col2 * v.y + m->col3 * v.z; }\n"
    "float4 matPostMultVec43(Matrix43* m, float4 v) { return matPostMultVec43MtxOnly(m, v) + m->offs; }\n";

// The text with every recorded placement request replaced by a fixed placement.
std::string withFixedPlacement(std::string text) {
    // Searching from the start each time still ends, because the replacement contains no "[uvw "
    // itself.
    for (size_t at; (at = text.find("[uvw ")) != std::string::npos;) {
        const size_t end = text.find("]\n", at);
        const std::string request = text.substr(at, end + 2 - at);
        std::string replacement = "hitTexUV = (float4)( 0.5f, 0.5f, 0.0f, 0.0f );\n";
        if (request.find("uvwMat") != std::string::npos) {
            // Cuts the matrix name out of the request: "[uvw
            // hitAndMatrixUVW|hitTexUV,uvwMat7|OCL]" yields uvwMat7. A color request has no matrix
            // and gets the uv alone.
            const size_t name = request.find("uvwMat");
            replacement += "matMakeIdentity43( &" + request.substr(name, request.find('|', name) - name) + " );\n";
        }
        text.replace(at, end + 2 - at, replacement);
    }
    return text;
}

// Exit status of clang on the kernel source, and its messages.
int compile(const std::string& kernel, std::string& messages) {
    // The process ID keeps test processes running at the same time from overwriting each other's
    // file.
    const std::string path = testing::TempDir() + "texbitmap_kernel_" + std::to_string(getpid()) + ".cl";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // clang opens it.
    std::ofstream(path) << kernel;
    // The default header declares the OpenCL built-ins such as read_imagef, and 2>&1 brings
    // clang's messages into the pipe.
    const std::string command = std::string(QUIL_CLANG) +
                                " -x cl -cl-std=CL1.2 -fsyntax-only -Xclang -finclude-default-header '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) messages.append(buf, n);
    const int status = pclose(pipe);
    // A clang ended by a signal gives -1, which cannot be mistaken for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TexBitmapKernel, ColorAndBumpTextsCompile) {
    if (std::string(QUIL_CLANG).empty()) GTEST_SKIP() << "no clang";
    TextureTestScene s;
    s.host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexBitmap.so");
    s.host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_UVWGenRecording.so");
    Plugin* first = s.create("TexBitmap");
    Plugin* second = s.create("TexBitmap");
    for (Plugin* t : {first, second}) {
        s.connect(t, "uvwgen", s.create("UVWGenRecording"));
        Plugin* buffer = s.create("BitmapBuffer");
        s.set(buffer, "file", ParamItem::fromString("maps/test.png"));
        s.connect(t, "bitmap", buffer);
    }
    second->setInstanceID(0x80000007u);  // bit 31 set: the names print it unsigned
    s.begin();
    // Kept apart because both texts declare hitTexUV and each needs its own braces. The OCLData is
    // shared: both must name bitmap0, the only image the kernel takes.
    ShaderSource color, bump;
    OCLData data;
    auto gpu = [](Plugin* p) { return static_cast<RTTexInterface*>(PluginBase::getInterface(p, TextureInterfaceIDs::RTTex)); };
    ASSERT_EQ(gpu(first)->getSource("color", "colorResult", "OCL", color, data), 1);
    ASSERT_EQ(gpu(second)->getSource("bumpVector", "bumpResult", "OCL", bump, data), 1);
    ASSERT_EQ(color.getNumFunctions(), 1);

    // The sampler is taken from the color source alone; adding the bump source's copy would define
    // it twice.
    std::string kernel = std::string(kernelPrelude) + color.getFunctionBody(0) +
                         "__kernel void probe(__read_only image2d_t bitmap0, __global float4* out, __global RayState* "
                         "rayState) {\n"
                         "float4 colorResult, bumpResult;\n{\n" +
                         withFixedPlacement(color.text()) + "}\n{\n" + withFixedPlacement(bump.text()) +
                         "}\nout[0] = colorResult + bumpResult;\n}\n";
    std::string messages;
    EXPECT_EQ(compile(kernel, messages), 0) << messages << "\n" << kernel;
}

}  // namespace
