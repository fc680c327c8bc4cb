// TexBitmap's GPU source and material-description record.
#include <cstdio>
#include <cstring>

#include "framework/plugin/CopyString.h"
#include "qutils/AssetPath.h"
#include "qutils/ShaderSource.h"
#include "textures/single/bitmap/TexBitmap.h"

using namespace QUtils;

namespace {

// Writes the texture's OpenCL fragments and material-description lines into a ShaderSource and
// registers the image files they refer to in the OCLData. getSource picks a writer by output name.
// A writer looks up the file parameter and registers the file before it emits anything that needs
// the index or the identifier made from it. The placement's text is requested through uvwSource in
// the middle of the kernel text, because the image reads after it use the hitTexUV it fills.
// Fragments declare fixed local names such as hitTexUV, so two of them in one kernel need separate
// scopes.
const char* const materialDescriptor = "MaterialDescriptor";
// The same name is spelled out inside the sampler's definition and in the read_imagef texts, so
// all of them must change together.
const char* const linearSamplerName = "texLinearSampler";
// Counts the terminating zero, which leaves room for 511 characters.
const int fileNameBufferSize = 512;

// A null first argument compares as different, so a null target or output name matches nothing;
// the second must not be null.
bool same(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }

void printMessage(const char* text) {
    std::fputs(text, stdout);
    // Flushed at once, so the message does not wait in the stdio buffer while the core carries on.
    std::fflush(stdout);
}

QuilPluginParameter* parameterOf(PluginBase* plugin, const char* name) {
    auto* qp = static_cast<QuilPluginInterface*>(PluginBase::getInterface(plugin, InterfaceIDs::QuilPlugin));
    return qp ? qp->getParameter(name) : nullptr;
}

}  // namespace

void TexBitmap::uvwSource(const char* outputName, const char* resultVar, const char* target, ShaderSource& source,
                          OCLData& data) {
    getRTTexInterfaceSource(getUVWGen(), outputName, resultVar, target, source, data);
}

QuilPluginParameter* TexBitmap::fileParameter() {
    QuilPluginParameter* file = parameterOf(bitmapPlugin, "file");
    if (!file) printMessage("No file assigned for TexBitmap plugin\n");
    return file;
}

float TexBitmap::fileGamma() {
    QuilPluginParameter* gamma = parameterOf(bitmapPlugin, "gamma");
    if (!gamma) return 1.0f;
    QuilPluginParameter* colorSpace = parameterOf(bitmapPlugin, "color_space");
    // A missing "color_space" counts as 1, which means the "gamma" value is used. With "gamma"
    // 1.7, space 2 gives 2.2, space 1 gives 1.7, and 0 or 5 give 1.0.
    const int space = colorSpace ? colorSpace->getInt(0, 0.0) : 1;
    if (space == 2) return 2.2f;
    if (space == 1) return gamma->getFloat(0, 0.0);
    return 1.0f;
}

int TexBitmap::registerResolvedFile(QuilPluginParameter* file, float gamma, OCLData& data) {
    char name[fileNameBufferSize] = {};
    copyString(name, file->getString(0, 0.0), fileNameBufferSize);
    // Works on the local buffer and must run before the registration, which takes the name as it
    // stands then.
    checkAssetPath(name, fileNameBufferSize, nullptr);
    return data.addBitmapFile(name, gamma);
}

void TexBitmap::addLinearSampler(ShaderSource& source) {
    // A negative index means the function is absent. Adding it twice would define the same
    // program-scope constant twice, and the kernel would not compile.
    if (source.findFunctionIndex(linearSamplerName) < 0)
        source.addFunction(linearSamplerName,
                           "const sampler_t texLinearSampler = CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_REPEAT | "
                           "CLK_FILTER_LINEAR;\n");
}

int TexBitmap::colorSource(const char* outputName, const char* resultVar, const char* target, ShaderSource& source,
                           OCLData& data) {
    // Nothing is written here although the answer is 1, so the result variable keeps what the
    // caller gave it.
    if (!bitmapPlugin) return 1;
    const float gamma = fileGamma();
    QuilPluginParameter* file = fileParameter();
    if (!file) return 1;
    const int index = registerResolvedFile(file, gamma, data);
    // The description refers to the image by its index and needs neither identifier nor sampler,
    // so this branch leaves before both.
    if (same(target, materialDescriptor)) {
        source.printf("bitmap %i\n", index);
        uvwSource(outputName, "", target, source, data);
        return 1;
    }
    char image[64];
    data.getBitmapIdentifier(index, image, sizeof image);
    addLinearSampler(source);
    const uint32_t id = instanceNumber();
    source.printf("// TexBitmap %u: BEGIN \"color\"\n", id);
    // The placement's text is given only the variable's name, so the declaration has to come
    // first.
    source.printf("float4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n");
    uvwSource("hitUVW", "hitTexUV", "OCL", source, data);
    source.printf("%s = read_imagef( %s, texLinearSampler, (float2)( hitTexUV.x, hitTexUV.y ) );\n", resultVar, image);
    source.printf("// TexBitmap %u: END \"color\"\n", id);
    return 1;
}

int TexBitmap::bumpSource(const char* outputName, const char* resultVar, ShaderSource& source, OCLData& data) {
    const uint32_t id = instanceNumber();
    source.printf("float4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n");
    source.printf("Matrix43 uvwMat%u;\n", id);
    source.printf("Matrix43 uvwTexTransform;\nmatMakeIdentity43( &uvwTexTransform );\n");
    if (!bitmapPlugin) return 1;
    char uvwResult[64];
    // One result string carries two names separated by a comma, the uv variable and the matrix.
    // The longest ID has 10 digits, which makes 25 characters and fits the buffer.
    std::snprintf(uvwResult, sizeof uvwResult, "hitTexUV,uvwMat%u", id);
    uvwSource("hitAndMatrixUVW", uvwResult, "OCL", source, data);
    QuilPluginParameter* file = fileParameter();
    if (!file) return 0;
    // Registered with gamma 1 whatever the plug-in's own gamma settings say, and without the
    // fixed-size name buffer.
    const int index = data.addBitmapFile(file->getString(0, 0.0), 1.0f);
    char image[64];
    data.getBitmapIdentifier(index, image, sizeof image);
    addLinearSampler(source);
    source.printf("int2 texWH = get_image_dim( %s );\n", image);
    // One step spans 1/(width-1) of the image: 1/512 for a width of 513.
    source.printf("float texDu = 1.0f / (float)(texWH.x-1);\n");
    source.printf("float texDv = 1.0f / (float)(texWH.y-1);\n");
    source.printf("float4 tempvecDU = (float4)( texDu, 0.0f, 0.f, 0.f );\n");
    source.printf("float4 tempvecDV = (float4)( 0.0f, texDv, 0.f, 0.f );\n");
    // This text leaves uvwTexTransform at identity, so each shifted position is the hit uv plus
    // one step along u or v.
    source.printf("float4 hitUV_DU = (float4)( hitTexUV.x, hitTexUV.y, 0.f, 0.f ) + matPostMultVec43( &uvwTexTransform, "
                  "tempvecDU );\n");
    source.printf("float4 hitUV_DV = (float4)( hitTexUV.x, hitTexUV.y, 0.f, 0.f ) + matPostMultVec43( &uvwTexTransform, "
                  "tempvecDV );\n");
    source.printf("float4 texelCol   = read_imagef( %s, texLinearSampler, (float2)( hitTexUV.x, hitTexUV.y ) );\n", image);
    source.printf("float4 texelColDU   = read_imagef( %s, texLinearSampler, (float2)( hitUV_DU.x, hitUV_DU.y ) );\n",
                  image);
    source.printf("float4 texelColDV   = read_imagef( %s, texLinearSampler, (float2)( hitUV_DV.x, hitUV_DV.y ) );\n",
                  image);
    // Height is the plain mean of the three colour channels: (0.2, 0.4, 0.6) gives 0.4.
    source.printf("float grayCol   = (texelCol.x + texelCol.y + texelCol.z) / 3.0f;\n");
    source.printf("float grayColDU = (texelColDU.x + texelColDU.y + texelColDU.z) / 3.0f;\n");
    source.printf("float grayColDV = (texelColDV.x + texelColDV.y + texelColDV.z) / 3.0f;\n");
    // The difference is divided by the step, so slopes are per unit of uv, not per texel: a rise
    // of 0.01 over a step of 0.01 gives 1.
    source.printf("float fu = (grayColDU-grayCol) / texDu;\n");
    source.printf("float fv = (grayColDV-grayCol) / texDv;\n");
    // Normalizing after the inversion removes the matrix's scale from the first two columns, and
    // the third becomes the hit normal. The six arguments match the six %u in order.
    source.printf("matInvertSelf43( &uvwMat%u );\nuvwMat%u.col1 = normalize( uvwMat%u.col1 );\nuvwMat%u.col2 = "
                  "normalize( uvwMat%u.col2 );\nuvwMat%u.col3 = rayState->rayHitNormal;\n",
                  id, id, id, id, id, id);
    // The normal gets weight 100 * 0.01 = 1 and the slopes 0.01 each. A flat image therefore gives
    // the hit normal, and fu = 10 adds -0.1 along col1. The sum is not normalized here.
    source.printf("float4 bumpVec%u = matPostMultVec43MtxOnly( &uvwMat%u, (float4)( -fu, -fv, 100.0f, 0.0f ) * 0.01f );\n",
                  id, id);
    source.printf("%s = bumpVec%u;\n", resultVar, id);
    return 1;
}

// The record is written as for "color", so the answer is 1 as there: 0 would tell the core that
// nothing was written while the text stands in the source.
int TexBitmap::floatSource(const char* outputName, const char* resultVar, const char* target, ShaderSource& source,
                           OCLData& data) {
    if (!bitmapPlugin) {
        printMessage("<TexBitmap::getFloat()>: bmpPlugin is NULL;\n");
        return 0;
    }
    // Checked before the file lookup, so a kernel request for "float" prints no message about a
    // missing file.
    if (!same(target, materialDescriptor)) return 0;
    QuilPluginParameter* file = fileParameter();
    if (!file) return 0;
    const int index = registerResolvedFile(file, 1.0f, data);
    source.printf("bitmap %i\n", index);
    uvwSource(outputName, "", target, source, data);
    return 1;
}

int TexBitmap::getSource(const char* outputName, const char* resultVar, const char* target, ShaderSource& source,
                         OCLData& data) {
    // Refused before any text is written or any file registered.
    if (!resultVar) return 0;
    if (same(target, materialDescriptor) && same(outputName, "parameters")) {
        auto* bitmapSource = static_cast<RTTexInterface*>(PluginBase::getInterface(bitmapPlugin, TextureInterfaceIDs::RTTex));
        // The bitmap plug-in's parameters go in ahead of the placement's; one without this
        // interface simply adds nothing.
        if (bitmapSource) bitmapSource->getSource(outputName, resultVar, target, source, data);
        uvwSource(outputName, "", target, source, data);
        return 1;
    }
    if (same(outputName, "color")) return colorSource(outputName, resultVar, target, source, data);
    if (same(outputName, "bumpVector")) return bumpSource(outputName, resultVar, source, data);
    if (same(outputName, "float")) return floatSource(outputName, resultVar, target, source, data);
    return 0;
}
