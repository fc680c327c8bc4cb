// Test fixture: a colour texture whose colour is the context's rayWeight, with the alpha a
// parameter, so a test sees the weight an input was evaluated with.
#include "framework/plugin/PluginDesc.h"
#include "framework/plugin/QuilPlugin.h"
#include "framework/texture/QuilTexture.h"
#include "qutils/QuilContext.h"

using namespace QUtils;

namespace {

class TexWeightProbeParams : public QuilParameterListDesc {
public:
    TexWeightProbeParams() { addParamFloat("alpha", 1.0f); }
};

class TexWeightProbe : public QuilTexture {
public:
    explicit TexWeightProbe(QuilPluginDesc* desc) : QuilTexture(desc) {
        if (QuilParameterList* params = getParameterList()) params->setParamCache("alpha", &alpha);
    }
    AColor getTexColor(QuilContext& rc) override { return AColor(rc.rayWeight, alpha); }
    void getTexColorBounds(AColor& min, AColor& max) override {
        min = AColor(0.0f, 0.0f, 0.0f, alpha);
        max = AColor(1.0f, 1.0f, 1.0f, alpha);
    }

private:
    float alpha = 1.0f;
};

TexWeightProbeParams params;
UserPluginDesc<TexWeightProbe> desc(2034120101, "TexWeightProbe", &params, {TextureInterfaceIDs::Texture});

}  // namespace

QUIL_LIBRARY("TexWeightProbe", "Colour texture reporting its evaluation weight (tests only)")
