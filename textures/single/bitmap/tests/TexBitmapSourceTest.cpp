// TexBitmap's GPU source and material-description record, compared as whole texts, with the
// messages it writes to standard output. The UVW generator fixture records where the texture
// asks for the placement's source.
#include <gtest/gtest.h>

#include <string>

#include "framework/tests/texture/TextureTestScene.h"
#include "qutils/ShaderSource.h"

using namespace QUtils;

namespace {

// Checks the exact text TexBitmap hands to the core, along with its answers, registered files and
// printed messages. SourceScene builds a texture with the recording generator, and a test attaches
// a buffer or another plug-in, begins the frame and calls source(). The scene's ShaderSource and
// OCLData collect the results of all its calls, so later expectations in a test include what
// earlier calls left. Tests that need an empty record make a new scene.
const char* const noFile = "No file assigned for TexBitmap plugin\n";
// Must match the texture's definition character for character, the line end included.
const char* const sampler =
    "const sampler_t texLinearSampler = CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_REPEAT | CLK_FILTER_LINEAR;\n";

class SourceScene : public TextureTestScene {
public:
    // Both libraries have to be loaded before addTexture can create plug-ins from them.
    SourceScene() {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexBitmap.so");
        host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_UVWGenRecording.so");
        bitmap = addTexture();
    }
    // Leaves "bitmap" unconnected, so a test can choose a buffer, a plug-in without a file, or
    // nothing.
    Plugin* addTexture() {
        Plugin* t = create("TexBitmap");
        connect(t, "uvwgen", create("UVWGenRecording"));
        return t;
    }
    // Returns the buffer so that a test can set more of its parameters before the frame begins.
    Plugin* attachBuffer(Plugin* texture, const char* file = "maps/test.png") {
        Plugin* buffer = create("BitmapBuffer");
        set(buffer, "file", ParamItem::fromString(file));
        connect(texture, "bitmap", buffer);
        return buffer;
    }
    // getSource of the texture; the text written to standard output goes to *out.
    int source(Plugin* texture, const char* output, const char* result, const char* target, std::string* out = nullptr) {
        auto* gpu = static_cast<RTTexInterface*>(PluginBase::getInterface(texture, TextureInterfaceIDs::RTTex));
        EXPECT_NE(gpu, nullptr);
        // Returns before the capture starts, so a missing interface does not leave standard output
        // captured.
        if (!gpu) return -1;
        // Opened just before the call and closed just after it, so only what getSource prints is
        // collected.
        testing::internal::CaptureStdout();
        const int answer = gpu->getSource(output, result, target, text, data);
        const std::string printed = testing::internal::GetCapturedStdout();
        // A caller that passes no string states that the call prints nothing, so ordinary calls
        // check for silence too.
        if (out) *out = printed;
        else EXPECT_EQ(printed, "");
        return answer;
    }
    // Uses the same cut to 32 unsigned bits as the texture, so expected names agree with generated
    // ones for any ID.
    static std::string id(Plugin* p) { return std::to_string(uint32_t(p->getInstanceID())); }

    Plugin* bitmap;
    // Calls append to this text; it is not cleared between them.
    ShaderSource text;
    OCLData data;
};

TEST(TexBitmapSource, ColorKernelText) {
    SourceScene s;
    s.attachBuffer(s.bitmap);
    s.begin();
    EXPECT_EQ(s.source(s.bitmap, "color", "result", "OCL"), 1);
    const std::string id = SourceScene::id(s.bitmap);
    // The placement request has to stand between the declaration of hitTexUV and the read that
    // uses it. The name bitmap0 belongs to the first registered file.
    EXPECT_EQ(s.text.text(), "// TexBitmap " + id + ": BEGIN \"color\"\n"
                             "float4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n"
                             "[uvw hitUVW|hitTexUV|OCL]\n"
                             "result = read_imagef( bitmap0, texLinearSampler, (float2)( hitTexUV.x, hitTexUV.y ) );\n"
                             "// TexBitmap " + id + ": END \"color\"\n");
    ASSERT_EQ(s.text.getNumFunctions(), 1);
    EXPECT_STREQ(s.text.getFunctionName(0), "texLinearSampler");
    EXPECT_STREQ(s.text.getFunctionBody(0), sampler);
    ASSERT_EQ(s.data.getNumBitmapFiles(), 1);
    EXPECT_STREQ(s.data.getBitmapFileName(0), "maps/test.png");
    // The buffer's gamma settings are untouched here, and the file is registered with 1.
    EXPECT_EQ(s.data.getBitmapFileGamma(0), 1.0f);
}

TEST(TexBitmapSource, MaterialDescriptorRecords) {
    SourceScene s;
    s.attachBuffer(s.bitmap);
    s.begin();
    EXPECT_EQ(s.source(s.bitmap, "color", "r", "MaterialDescriptor"), 1);
    EXPECT_EQ(s.source(s.bitmap, "float", "r", "MaterialDescriptor"), 1);
    EXPECT_EQ(s.source(s.bitmap, "parameters", "r", "MaterialDescriptor"), 1);
    // The text gathers all three answers in call order. Both records say "bitmap 0" because the
    // same file name and gamma lead to the same index; "parameters" adds no bitmap line, since the
    // buffer writes none.
    EXPECT_EQ(s.text.text(),
              "bitmap 0\n[uvw color||MaterialDescriptor]\n"
              "bitmap 0\n[uvw float||MaterialDescriptor]\n"
              "[uvw parameters||MaterialDescriptor]\n");
    // Records contain no image read, so no sampler may be added.
    EXPECT_EQ(s.text.getNumFunctions(), 0);

    // A bitmap plug-in with a GPU interface writes its own parameters first.
    SourceScene withSource;
    Plugin* gpuBitmap = withSource.create("TexFixtureCommon");
    withSource.setInt(gpuBitmap, "gpu_source", 1);
    withSource.connect(withSource.bitmap, "bitmap", gpuBitmap);
    withSource.begin();
    EXPECT_EQ(withSource.source(withSource.bitmap, "parameters", "r", "MaterialDescriptor"), 1);
    // The fixture's text ends in a semicolon without a line break, so the placement's request
    // follows on the same line. The order shows that the bitmap plug-in was asked first.
    EXPECT_EQ(withSource.text.text(), "parameters|r|MaterialDescriptor;[uvw parameters||MaterialDescriptor]\n");
}

TEST(TexBitmapSource, BumpVectorKernelText) {
    SourceScene s;
    s.attachBuffer(s.bitmap);
    s.begin();
    EXPECT_EQ(s.source(s.bitmap, "bumpVector", "bump", "OCL"), 1);
    const std::string id = SourceScene::id(s.bitmap);
    // Compared as one string, so a changed blank or a reordered statement fails the test as well.
    // The matrix request names both variables, separated by a comma, and both are declared above
    // it.
    EXPECT_EQ(s.text.text(),
              "float4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n"
              "Matrix43 uvwMat" + id + ";\n"
              "Matrix43 uvwTexTransform;\nmatMakeIdentity43( &uvwTexTransform );\n"
              "[uvw hitAndMatrixUVW|hitTexUV,uvwMat" + id + "|OCL]\n"
              "int2 texWH = get_image_dim( bitmap0 );\n"
              "float texDu = 1.0f / (float)(texWH.x-1);\n"
              "float texDv = 1.0f / (float)(texWH.y-1);\n"
              "float4 tempvecDU = (float4)( texDu, 0.0f, 0.f, 0.f );\n"
              "float4 tempvecDV = (float4)( 0.0f, texDv, 0.f, 0.f );\n"
              "float4 hitUV_DU = (float4)( hitTexUV.x, hitTexUV.y, 0.f, 0.f ) + matPostMultVec43( &uvwTexTransform, tempvecDU );\n"
              "float4 hitUV_DV = (float4)( hitTexUV.x, hitTexUV.y, 0.f, 0.f ) + matPostMultVec43( &uvwTexTransform, tempvecDV );\n"
              "float4 texelCol   = read_imagef( bitmap0, texLinearSampler, (float2)( hitTexUV.x, hitTexUV.y ) );\n"
              "float4 texelColDU   = read_imagef( bitmap0, texLinearSampler, (float2)( hitUV_DU.x, hitUV_DU.y ) );\n"
              "float4 texelColDV   = read_imagef( bitmap0, texLinearSampler, (float2)( hitUV_DV.x, hitUV_DV.y ) );\n"
              "float grayCol   = (texelCol.x + texelCol.y + texelCol.z) / 3.0f;\n"
              "float grayColDU = (texelColDU.x + texelColDU.y + texelColDU.z) / 3.0f;\n"
              "float grayColDV = (texelColDV.x + texelColDV.y + texelColDV.z) / 3.0f;\n"
              "float fu = (grayColDU-grayCol) / texDu;\n"
              "float fv = (grayColDV-grayCol) / texDv;\n"
              "matInvertSelf43( &uvwMat" + id + " );\n"
              "uvwMat" + id + ".col1 = normalize( uvwMat" + id + ".col1 );\n"
              "uvwMat" + id + ".col2 = normalize( uvwMat" + id + ".col2 );\n"
              "uvwMat" + id + ".col3 = rayState->rayHitNormal;\n"
              "float4 bumpVec" + id + " = matPostMultVec43MtxOnly( &uvwMat" + id +
              ", (float4)( -fu, -fv, 100.0f, 0.0f ) * 0.01f );\n"
              "bump = bumpVec" + id + ";\n");
    // Three image reads share one sampler function.
    EXPECT_EQ(s.text.getNumFunctions(), 1);
}

// Two textures in one kernel share the sampler function; their variables differ by instance.
TEST(TexBitmapSource, TwoInstancesShareTheSampler) {
    SourceScene s;
    Plugin* second = s.addTexture();
    s.attachBuffer(s.bitmap);
    // A different file from the first texture's, so that the two cannot end up with one entry.
    s.attachBuffer(second, "maps/other.png");
    s.begin();
    EXPECT_EQ(s.source(s.bitmap, "bumpVector", "a", "OCL"), 1);
    EXPECT_EQ(s.source(second, "color", "b", "OCL"), 1);
    // The second texture finds the function that the first one added and leaves it alone.
    EXPECT_EQ(s.text.getNumFunctions(), 1);
    EXPECT_NE(s.text.text().find("bumpVec" + SourceScene::id(s.bitmap) + " = "), std::string::npos);
    EXPECT_NE(s.text.text().find("// TexBitmap " + SourceScene::id(second) + ": BEGIN"), std::string::npos);
    // Without differing IDs the two searches above would prove nothing about separate names.
    EXPECT_NE(SourceScene::id(s.bitmap), SourceScene::id(second));
    EXPECT_EQ(s.data.getNumBitmapFiles(), 2);
}

// Names end in the low 32 bits of the instance ID printed unsigned: with bit 31 set they are
// still identifiers.
TEST(TexBitmapSource, IDWithBit31SetNamesIdentifiers) {
    SourceScene s;
    s.attachBuffer(s.bitmap);
    // The upper half, 3, must disappear, leaving 0x80000007, printed as 2147483655. Printed as
    // signed it would be -2147483641, and a minus sign cannot be part of an identifier.
    s.bitmap->setInstanceID((uint64_t(3) << 32) | 0x80000007u);
    s.begin();
    EXPECT_EQ(s.source(s.bitmap, "color", "a", "OCL"), 1);
    EXPECT_EQ(s.source(s.bitmap, "bumpVector", "b", "OCL"), 1);
    // Covers a comment, a declaration, the placement request, a matrix column and the final
    // assignment, so the places that print the ID are sampled across both outputs.
    for (const char* text : {"// TexBitmap 2147483655: BEGIN", "Matrix43 uvwMat2147483655;\n",
                             "hitTexUV,uvwMat2147483655|", "uvwMat2147483655.col3 = ", "b = bumpVec2147483655;\n"})
        EXPECT_NE(s.text.text().find(text), std::string::npos) << text;
}

TEST(TexBitmapSource, GammaOfTheImageFile) {
    struct Case {
        int colorSpace;
        float gamma, expected;
    };
    // The value 1.7 differs from both fixed results, so each row shows which branch was taken: 2
    // ignores it for 2.2, 1 passes it through, and 0 and the unlisted 5 fall back to 1.0.
    const Case cases[] = {{2, 1.7f, 2.2f}, {1, 1.7f, 1.7f}, {0, 1.7f, 1.0f}, {5, 1.7f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colorSpace);
        SourceScene s;
        Plugin* buffer = s.attachBuffer(s.bitmap);
        s.setInt(buffer, "color_space", c.colorSpace);
        s.setFloat(buffer, "gamma", c.gamma);
        s.begin();
        EXPECT_EQ(s.source(s.bitmap, "color", "r", "OCL"), 1);
        // Exact comparison works because the value is handed on without arithmetic.
        EXPECT_EQ(s.data.getBitmapFileGamma(0), c.expected);
        // The bump vector and the float record register the file with gamma 1.
        EXPECT_EQ(s.source(s.bitmap, "float", "r", "MaterialDescriptor"), 1);
        // Looks at the last entry, because registering the file again with another gamma may add
        // one after the color call's.
        EXPECT_EQ(s.data.getBitmapFileGamma(s.data.getNumBitmapFiles() - 1), 1.0f);
    }
}

// File names of 512 characters or more are cut to 511 where they go through the fixed buffer
// ("color", "float"); the bump vector registers the name unchanged.
TEST(TexBitmapSource, LongFileNames) {
    // Longer than the 511 characters the fixed buffer can keep, so cut and uncut names differ.
    const std::string longName(600, 'n');
    SourceScene s;
    s.attachBuffer(s.bitmap, longName.c_str());
    s.begin();
    s.source(s.bitmap, "color", "r", "OCL");
    s.source(s.bitmap, "float", "r", "MaterialDescriptor");
    s.source(s.bitmap, "bumpVector", "r", "OCL");
    // Three calls give two entries: "color" and "float" both register the cut name and share the
    // first, while the bump vector's full name makes the second.
    ASSERT_EQ(s.data.getNumBitmapFiles(), 2);
    EXPECT_EQ(std::string(s.data.getBitmapFileName(0)), longName.substr(0, 511));
    EXPECT_EQ(std::string(s.data.getBitmapFileName(1)), longName);
}

// Runs each output with no bitmap plug-in or with one that has no file, and compares answer,
// message and text.
TEST(TexBitmapSource, MissingBitmapOrFile) {
    struct Case {
        const char* output;
        const char* target;
        bool withPlugin;  // a bitmap plug-in without "file"
        int answer;
        const char* printed;
        const char* written;  // null: nothing
    };
    // The "float" rows fix the order of its checks: the missing plug-in is reported for either
    // target, but with a plug-in the target is tested before the file, so "OCL" stays silent. The
    // last row is an output name the texture does not know, refused without a message.
    const Case cases[] = {
        {"color", "OCL", false, 1, "", nullptr},
        {"color", "OCL", true, 1, noFile, nullptr},
        {"color", "MaterialDescriptor", true, 1, noFile, nullptr},
        {"float", "MaterialDescriptor", false, 0, "<TexBitmap::getFloat()>: bmpPlugin is NULL;\n", nullptr},
        {"float", "OCL", false, 0, "<TexBitmap::getFloat()>: bmpPlugin is NULL;\n", nullptr},
        {"float", "OCL", true, 0, "", nullptr},
        {"float", "MaterialDescriptor", true, 0, noFile, nullptr},
        {"bumpVector", "OCL", false, 1, "", "hitTexUV"},
        {"bumpVector", "OCL", true, 0, noFile, "hitAndMatrixUVW"},
        {"uvw", "OCL", true, 0, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.output) + " " + c.target + (c.withPlugin ? " with plug-in" : ""));
        // A new scene for each row, so that text from one case cannot satisfy or spoil the next.
        SourceScene s;
        if (c.withPlugin) s.connect(s.bitmap, "bitmap", s.create("TexFixtureCommon"));
        s.begin();
        std::string printed;
        EXPECT_EQ(s.source(s.bitmap, c.output, "r", c.target, &printed), c.answer);
        EXPECT_EQ(printed, c.printed);
        // Rows with a string only require it to occur somewhere in the text; rows with null
        // require that nothing at all was written.
        if (c.written) EXPECT_NE(s.text.text().find(c.written), std::string::npos);
        else EXPECT_EQ(s.text.text(), "");
        // Holds for every row: without a file parameter nothing may be registered, even where
        // kernel text was already begun.
        EXPECT_EQ(s.data.getNumBitmapFiles(), 0);
    }
    // This scene has a complete buffer, so the 0 below can only come from the null result
    // variable.
    SourceScene s;
    s.attachBuffer(s.bitmap);
    s.begin();
    EXPECT_EQ(s.source(s.bitmap, "color", nullptr, "OCL"), 0);
    EXPECT_EQ(s.text.text(), "");
}

}  // namespace
