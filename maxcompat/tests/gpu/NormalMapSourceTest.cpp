// "TexNormalMapFlip" on the GPU path: requests pass on to the wrapped texture with the target
// received ("bumpVector" as its "normalVector"), the flips take no part, other outputs are
// answered with nothing written.
#include <gtest/gtest.h>

#include "maxcompat/tests/TexMaxScene.h"

namespace {

TEST(TexNormalMapFlipSource, ForwardsToTheWrappedTexture) {
    TexMaxScene scene;
    Plugin* flipped = scene.create("TexNormalMapFlip");
    scene.connect(flipped, "texmap", scene.colorInput({0.5f, 0.5f, 1, 1}));
    scene.setInt(flipped, "flip_red", 1);
    scene.setInt(flipped, "swap_redgreen", 1);
    Plugin* bare = scene.create("TexNormalMapFlip");
    scene.begin();
    struct Case {
        Plugin* p;
        const char* output;
        const char* result;
        const char* target;
        int answer;
        const char* text;
    } cases[] = {
        {flipped, "color", "r", "OCL", 1, "r = fixtureColor(color, OCL);\n"},
        {flipped, "color", "r", "MaterialDescriptor", 1, "fixture color\n"},
        {flipped, "bumpVector", "n", "OCL", 1, "n = fixtureColor(normalVector, OCL);\n"},
        {flipped, "normalVector", "r", "OCL", 1, ""},
        {flipped, "color", nullptr, "OCL", 0, ""},
        {bare, "color", "r", "OCL", 1, ""},
        {bare, "bumpVector", "r", "OCL", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.output << " " << c.target);
        const GPUText out = gpuText(c.p, c.output, c.result, c.target);
        EXPECT_EQ(out.result, c.answer);
        EXPECT_EQ(out.text, c.text);
    }
}

}  // namespace
