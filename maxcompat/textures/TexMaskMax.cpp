// "TexMaskMax": a base texture multiplied by the intensity of a mask texture, optionally
// inverted.
#include "maxcompat/textures/TexMaskMax.h"

#include "framework/texture/QuilTexture.h"
#include "maxcompat/textures/TextureInputs.h"

using namespace QUtils;
using namespace maxtex;

namespace {

// Scales the colour and bump vector of a base texture by a single factor read from the mask.
// Colour and bump lookups both go through maskFactor, so they agree at a shading point, and each
// call evaluates the mask again. The bounds query works from the ranges of the two inputs and
// needs no shading context.
class TexMaskMax : public QuilTexture {
public:
    explicit TexMaskMax(QuilPluginDesc* desc) : QuilTexture(desc) {
        QuilParameterList* list = getParameterList();
        list->setParamCache("texture", &texture);
        list->setParamCache("mask", &mask);
        list->setParamCache("invert_mask", &invertMask);
    }

    AColor getTexColor(QuilContext& rc) override { return colorOr(texture, rc, opaqueWhite()) * maskFactor(rc); }

    Vector getTexBumpVector(QuilContext& rc) override { return bumpOf(texture, rc) * maskFactor(rc); }

    void getTexColorBounds(AColor& min, AColor& max) override {
        AColor lo, hi;
        boundsOr(texture, lo, hi, opaqueWhite());
        if (!mask) {
            min = lo;
            max = hi;
            return;
        }
        AColor mlo, mhi;
        mask->getTexColorBounds(mlo, mhi);
        const float kmin = minRGB(mlo), kmax = maxRGB(mhi);
        for (int i = 0; i < 4; ++i) {
            const float l = channel(lo, i), h = channel(hi, i);
            // All four products are compared because a negative end swaps the order: l = -1, h = 2
            // with factors 0.5 and 1 gives -0.5, 1, -1 and 2, hence -1 to 2.
            channel(min, i) = min4(l * kmin, h * kmin, l * kmax, h * kmax);
            channel(max, i) = max4(l * kmin, h * kmin, l * kmax, h * kmax);
        }
    }

private:
    float maskFactor(QuilContext& rc) const {
        // Without a mask the factor stays 1 even with invert_mask set, so the base is not blacked
        // out.
        if (!mask) return 1.0f;
        const float k = intensity(mask->getTexColor(rc));
        // Not clamped: an intensity of 1.5 inverts to -0.5.
        return invertMask ? 1.0f - k : k;
    }

    TextureInterface* texture = nullptr;
    TextureInterface* mask = nullptr;
    int invertMask = 0;
};

}  // namespace

TexMaskMaxDesc::TexMaskMaxDesc() : MaxPluginDesc(2009031701, "TexMaskMax", MaxInterfaceSet::ColorTexture) {
    params.addParamTexture("texture", opaqueWhite(), PARAM_SINGLE, "The base texture");
    params.addParamTexture("mask", opaqueWhite(), PARAM_SINGLE, "The mask texture");
    params.addParamBool("invert_mask", false, PARAM_SINGLE, "true to invert the mask");
    publish(params);
}

Plugin* TexMaskMaxDesc::newPlugin(PluginBase*) { return new TexMaskMax(this); }
