// "TexOutput": another colour texture passed through the common output adjustments, with its
// bump vector scaled by "bump_amount". GPU requests go to the wrapped texture unchanged.
#include "maxcompat/textures/TexOutput.h"

#include "maxcompat/textures/TextureInputs.h"
#include "maxcompat/textures/WrapperTexture.h"

using namespace QUtils;
using namespace maxtex;

namespace {

class TexOutput : public WrapperTexture {
public:
    explicit TexOutput(QuilPluginDesc* desc) : WrapperTexture(desc) {
        getParameterList()->setParamCache("bump_amount", &bumpAmount);
    }

    AColor getColorValid(QuilContext& rc, bool* valid) override {
        if (!texmap) return opaqueWhite();
        *valid = true;
        return texmap->getTexColor(rc);
    }

    void getColorBounds(AColor& low, AColor& high) override { boundsOr(texmap, low, high, opaqueWhite()); }

    Vector getBumpVector(QuilContext& rc, bool* valid) override {
        if (!texmap) return Vector();
        *valid = true;
        return texmap->getTexBumpVector(rc) * bumpAmount;
    }

    // The wrapped texture's own source; the adjustments and the bump amount are not part of it.
    int getSource(const char* output, const char* result, const char* target, ShaderSource& source,
                  OCLData& data) override {
        return getRTTexInterfaceSource(texmap, output, result, target, source, data);
    }

private:
    float bumpAmount = 1.0f;
};

}  // namespace

TexOutputDesc::TexOutputDesc() : MaxPluginDesc(2007110401, "TexOutput", MaxInterfaceSet::ColorTexture) {
    params.addParamTexture("texmap", opaqueWhite(), PARAM_SINGLE, "The texture");
    params.addParamFloat("bump_amount", 1.0f, PARAM_SINGLE, "Bump amount if the texture is used for bump mapping");
    publish(params);
}

Plugin* TexOutputDesc::newPlugin(PluginBase*) { return new TexOutput(this); }
