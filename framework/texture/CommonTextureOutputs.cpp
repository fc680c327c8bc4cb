/*
 * Derives transparency, alpha and intensity outputs from one colour texture by asking the owner
 * for its colour, range or bump vector and reducing the answer. The objects hold no results of
 * their own. The owner pointer is used without a check, so it must be set before the first
 * evaluation.
 */
#include "framework/texture/CommonTextureOutputs.h"

#include <cstring>

#include "framework/texture/FiniteColorMath.h"

using namespace QUtils;

AColor CommonTransparencyTex::getTexColor(QuilContext& rc) {
    // Not clamped: alpha 0.25 gives 0.75, and an alpha above 1 gives a negative grey.
    const float t = 1.0f - owner->getTexColor(rc).alpha;
    return AColor(t, t, t, 1.0f);
}

void CommonTransparencyTex::getTexColorBounds(AColor& min, AColor& max) { owner->getTexColorBounds(min, max); }

Vector CommonTransparencyTex::getTexBumpVector(QuilContext& rc) { return -owner->getTexBumpVector(rc); }

float CommonAlphaTex::getTexFloat(QuilContext& rc) { return owner->getTexColor(rc).alpha; }

void CommonAlphaTex::getTexFloatBounds(float& min, float& max) {
    AColor lo, hi;
    owner->getTexColorBounds(lo, hi);
    min = lo.alpha;
    max = hi.alpha;
}

PluginInterface* CommonIntensTex::getInterface(InterfaceID id) {
    // With several base classes each interface can sit at its own address, so the cast has to pick
    // the base that matches the requested ID.
    if (id == TextureInterfaceIDs::TextureFloat) return static_cast<TextureFloatInterface*>(this);
    if (id == TextureInterfaceIDs::RTTex) return static_cast<RTTexInterface*>(this);
    return nullptr;
}

float CommonIntensTex::getTexFloat(QuilContext& rc) { return channelMean(owner->getTexColor(rc).color); }

void CommonIntensTex::getTexFloatBounds(float& min, float& max) {
    AColor lo, hi;
    owner->getTexColorBounds(lo, hi);
    // The mean never falls when a channel rises, so the means of the two ends bound the mean of
    // the colours between them.
    min = channelMean(lo.color);
    max = channelMean(hi.color);
}

Vector CommonIntensTex::getTexBumpVector(QuilContext& rc) { return owner->getTexBumpVector(rc); }

int CommonIntensTex::getSource(const char* outputName, const char* resultVar, const char* target,
                               ShaderSource& source, OCLData& data) {
    // The null test must come first, since strcmp cannot take a null string.
    if (!target || std::strcmp(target, "MaterialDescriptor") != 0) return 0;
    PluginInterface* ownerGPU = PluginBase::getInterface(owner->getPlugin(), TextureInterfaceIDs::RTTex);
    if (ownerGPU) static_cast<RTTexInterface*>(ownerGPU)->getSource("color", "", target, source, data);
    return 1;
}
