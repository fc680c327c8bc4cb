/*
 * Blends vertex colours and alphas over a triangle and reports how much of the blend had no colour
 * behind it. frameBegin fills three lists, and until frameEnd the colour and float evaluations
 * read them through cornerIndex, which turns a face and corner into an index or -1. Both
 * evaluations use the same hasColor test, so a corner replaced by black is also one that counts
 * towards the missing weight. The bounds methods scan the same lists, so they too need frameBegin
 * first.
 */
#include "textures/maya/vertexcolor/TexMeshVertexColor.h"

#include <algorithm>

#include "geometry/hair/ListReaders.h"
#include "qutils/QuilContext.h"
#include "textures/single/common/FrameLists.h"

namespace QUtils {

TexMeshVertexColorParams::TexMeshVertexColorParams() {
    addParamColor("colors", Color(0.0f, 0.0f, 0.0f), PARAM_LIST);
    addParamFloat("alphas", 1.0f, PARAM_LIST);
    addParamInt("faces", 0, PARAM_LIST);
}

// The cast selects the float texture base, through which TexMeshVertexColorWithDefault obtains the
// missing weight.
PluginInterface* TexMeshVertexColor::getInterface(InterfaceID id) {
    if (id == TextureInterfaceIDs::TextureFloat) return static_cast<TextureFloatInterface*>(this);
    return QuilTexture::getInterface(id);
}

void TexMeshVertexColor::frameBegin(QuilRenderer* renderer) {
    QuilPluginInterface::frameBegin(renderer);
    const double time = frameTimeOf(renderer);
    readColorArrayParam(colors, findListParam(*this, "colors"), time);
    readFloatArrayParam(alphas, findListParam(*this, "alphas"), time);
    readIntArrayParam(faces, findListParam(*this, "faces"), time);
}

void TexMeshVertexColor::frameEnd(QuilRenderer*) {
    colors.release();
    alphas.release();
    faces.release();
}

int TexMeshVertexColor::cornerIndex(int64_t face, int k) const {
    // Face 2, corner 2 gives entry 8, which a list of eight entries lacks, so the answer is -1.
    // The 64-bit product keeps a large face number from overflowing int.
    const int64_t entry = 3 * face + k;
    if (entry < 0 || entry >= faces.count) return -1;
    return std::max(faces.data[entry], -1);
}

AColor TexMeshVertexColor::getTexColor(QuilContext& rc) {
    AColor result(0.0f, 0.0f, 0.0f, 0.0f);
    for (int k = 0; k < 3; ++k) {
        const int e = cornerIndex(rc.faceIndex, k);
        const Color color = hasColor(e) ? colors.data[e] : Color(0.0f, 0.0f, 0.0f);
        // Colour and alpha are checked apart: with three colours and two alphas, index 2 keeps its
        // colour and gets alpha 1.
        const float alpha = e >= 0 && e < alphas.count ? alphas.data[e] : 1.0f;
        result += rc.bary[k] * AColor(color, alpha);
    }
    return result;
}

float TexMeshVertexColor::getTexFloat(QuilContext& rc) {
    float missing = 0.0f;
    for (int k = 0; k < 3; ++k)
        if (!hasColor(cornerIndex(rc.faceIndex, k))) missing += rc.bary[k];
    return missing;
}

void TexMeshVertexColor::getTexColorBounds(AColor& min, AColor& max) {
    if (faces.count <= 0) {
        min = max = AColor(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    // Inverted start values let the first entry replace both ends.
    min = AColor(1e18f, 1e18f, 1e18f, 1e18f);
    max = AColor(-1e18f, -1e18f, -1e18f, -1e18f);
    for (int i = 0; i < faces.count; ++i) {
        const int e = faces.data[i];
        const AColor c(hasColor(e) ? colors.data[e] : Color(0.0f, 0.0f, 0.0f), e >= 0 && e < alphas.count ? alphas.data[e] : 1.0f);
        for (int k = 0; k < 3; ++k) {
            min.color[k] = std::min(min.color[k], c.color[k]);
            max.color[k] = std::max(max.color[k], c.color[k]);
        }
        min.alpha = std::min(min.alpha, c.alpha);
        max.alpha = std::max(max.alpha, c.alpha);
    }
}

void TexMeshVertexColor::getTexFloatBounds(float& min, float& max) {
    min = max = 0.0f;
    for (int i = 0; i < faces.count; ++i)
        if (!hasColor(faces.data[i])) {
            // One entry without a colour is enough, since a hit right at that corner has weight 1.
            max = 1.0f;
            return;
        }
}

}  // namespace QUtils
