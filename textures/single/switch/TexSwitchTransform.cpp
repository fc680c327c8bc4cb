/*
 * Switches a transform by the object hit. The inputs are bound at construction and gathered into a
 * table at frameBegin. getTexTransform searches that table and forwards the call to the texture
 * found, and frameEnd releases the entries.
 */
#include "textures/single/switch/TexSwitchTransform.h"

#include "textures/single/common/EmbeddedParamsDesc.h"

using namespace QUtils;

namespace {

class TexSwitchTransformParams : public QuilParameterListDesc {
public:
    TexSwitchTransformParams() {
        addParamPlugin("nodes", InterfaceIDs::QuilPlugin, PARAM_LIST);
        addParamPlugin("textures", TextureInterfaceIDs::TextureTransform, PARAM_LIST);
        addParamTextureTransform("default_texture");
    }
};

}  // namespace

TexSwitchTransform::TexSwitchTransform(QuilPluginDesc* desc) : QuilPlugin(desc) { inputs.bind(getParameterList()); }

// The transform interface is a second base class, so the cast picks that part of the object; other
// IDs go to the base.
PluginInterface* TexSwitchTransform::getInterface(InterfaceID id) {
    if (id == TextureInterfaceIDs::TextureTransform) return static_cast<TextureTransformInterface*>(this);
    return QuilPlugin::getInterface(id);
}

void TexSwitchTransform::frameBegin(QuilRenderer* renderer) {
    QuilPlugin::frameBegin(renderer);
    inputs.buildTable();
}

void TexSwitchTransform::frameEnd(QuilRenderer*) { inputs.clearTable(); }

Transform TexSwitchTransform::getTexTransform(QuilContext& rc) {
    TextureTransformInterface* chosen = inputs.choose(rc);
    // Reached with null when an object's own slot is empty as well as when no default is
    // connected.
    return chosen ? chosen->getTexTransform(rc) : Transform(1);
}

QuilPluginDesc& texSwitchTransformDesc() {
    static EmbeddedParamsDesc<TexSwitchTransform, TexSwitchTransformParams> desc(2010100106, "TexSwitchTransform",
                                                                           {TextureInterfaceIDs::TextureTransform});
    return desc;
}
