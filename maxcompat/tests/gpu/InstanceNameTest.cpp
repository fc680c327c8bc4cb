// The names in the Max textures' OpenCL texts end in the low 32 bits of the instance ID printed
// unsigned, so that an ID with bit 31 set still names identifiers: the noise, gradient, falloff
// and combiner texts of such IDs, compiled together.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "maxcompat/tests/PatternScene.h"
#include "maxcompat/tests/gpu/KernelCompile.h"

using namespace QUtils;

namespace {

TEST(TexMaxInstanceNames, IDsWithBit31SetPrintUnsigned) {
    PatternScene scene;
    Plugin* uvw = scene.create("TexMaxFixtureUVW");
    Plugin* colour = scene.create("TexMaxFixtureGPUColor");
    scene.setAColor(colour, "color", {0.2f, 0.4f, 0.6f, 1});
    Plugin* noise = scene.create("TexNoiseMax");
    Plugin* gradient = scene.create("TexGradient");
    Plugin* falloff = scene.create("TexFalloff");
    Plugin* combiner = scene.create("TexCombineColor");
    scene.connect(noise, "uvwgen", uvw);
    scene.connect(gradient, "uvwgen", uvw);
    scene.connect(falloff, "color1", colour);
    scene.connect(combiner, "texture", colour);
    noise->setInstanceID(0x80000000u);
    gradient->setInstanceID((uint64_t(5) << 32) | 0xfffffffbu);  // only the low 32 bits name it
    falloff->setInstanceID(0x80000005u);
    combiner->setInstanceID(0xffffffffu);
    scene.begin();
    ShaderSource functions;
    OCLData data;
    std::vector<std::string> statements =
        collectTexts({noise, gradient, falloff}, {"color", "bumpVector"}, functions, data);
    const std::vector<std::string> combined = collectTexts({combiner}, {"color"}, functions, data);
    statements.insert(statements.end(), combined.begin(), combined.end());

    for (const char* name :
         {"getNoise2147483648", "gradientNoise4294967291", "getFunc4294967291", "getColor4294967291"})
        EXPECT_GE(functions.findFunctionIndex(name), 0) << name;
    std::string all;
    for (const std::string& s : statements) all += s;
    for (const char* name : {"bumpVec2147483648", "color1_4294967291", "colorTex_4294967291", "color1_2147483653",
                             "bumpvec_2147483653", "tempColor4294967295"})
        EXPECT_NE(all.find(name), std::string::npos) << name;
    expectCompiles(statements, functions, "r");
}

}  // namespace
