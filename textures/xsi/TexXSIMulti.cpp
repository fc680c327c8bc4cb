// TexXSIMulti: the value of one of several float textures, chosen by the material ID of the
// surface that was hit; 0 when none is chosen.
#include <algorithm>

#include "framework/texture/QuilTexture.h"
#include "textures/xsi/XsiDescriptors.h"
#include "textures/xsi/XsiMaterialChoice.h"

using namespace QUtils;

// Forwards value and bump queries to one float texture out of a list. frameBegin has the choice
// object build its table from the list, chosen() then picks an entry for each shading context, and
// frameEnd releases the table. The bounds cannot know which entry will be hit, so they cover them
// all.
class TexXSIMulti : public QuilTextureFloat {
public:
    explicit TexXSIMulti(QuilPluginDesc* desc) : QuilTextureFloat(desc) {
        if (QuilParameterList* params = getParameterList()) params->setParamCache("textures", &textures);
    }

    void frameBegin(QuilRenderer* renderer) override {
        QuilTextureFloat::frameBegin(renderer);
        choice.build(*this, renderer, textures, TextureInterfaceIDs::TextureFloat);
    }
    void frameEnd(QuilRenderer* renderer) override {
        // Released before the base class ends its frame, the reverse of the order in frameBegin.
        choice.release();
        QuilTextureFloat::frameEnd(renderer);
    }

    float getTexFloat(QuilContext& rc) override {
        TextureFloatInterface* texture = choice.chosen(rc);
        // A null choice is an expected result and gives 0 here and a zero vector for the bump.
        return texture ? texture->getTexFloat(rc) : 0.0f;
    }

    Vector getTexBumpVector(QuilContext& rc) override {
        TextureFloatInterface* texture = choice.chosen(rc);
        return texture ? texture->getTexBumpVector(rc) : Vector(0.0f, 0.0f, 0.0f);
    }

    // The union of the bounds of every element that has an interface; (0, 0) for none.
    void getTexFloatBounds(float& min, float& max) override {
        // Lets the first usable element set the bounds instead of joining them with the initial 0:
        // ranges [2, 3] and [4, 5] give [2, 5], not [0, 5].
        bool any = false;
        min = max = 0.0f;
        for (int i = 0; i < choice.size(); ++i) {
            if (!choice[i]) continue;
            float lo, hi;
            choice[i]->getTexFloatBounds(lo, hi);
            min = any ? std::min(min, lo) : lo;
            max = any ? std::max(max, hi) : hi;
            any = true;
        }
    }

private:
    QuilPluginList textures;
    XsiMaterialChoice<TextureFloatInterface> choice;
};

TexXSIMultiDesc::TexXSIMultiDesc() : XsiPluginDesc(2008110452, "TexXSIMulti", TextureInterfaceIDs::TextureFloat) {
    params.addParamPlugin("textures", TextureInterfaceIDs::TextureFloat, 0, "A list of float textures");
    params.addParamInt("ids_list", 1, 0, "A list of material IDs");
    publish(params);
}

Plugin* TexXSIMultiDesc::newPlugin(PluginBase*) { return new TexXSIMulti(this); }
