/*
 * Forwards transform lookups to the cached input and gives the identity while input is null.
 */
#include "textures/maya/nodes/TransformToTex.h"

namespace QUtils {

TransformToTexParams::TransformToTexParams() { addParamTextureTransform("input", Transform(1)); }

TransformToTex::TransformToTex(QuilPluginDesc* desc) : QuilPlugin(desc) {
    getParameterList()->setParamCache("input", &input);
}

PluginInterface* TransformToTex::getInterface(InterfaceID id) {
    // The cast selects the TextureTransformInterface base, whose address can differ from the
    // plugin's under multiple inheritance.
    if (id == TextureInterfaceIDs::TextureTransform) return static_cast<TextureTransformInterface*>(this);
    return QuilPlugin::getInterface(id);
}

Transform TransformToTex::getTexTransform(QuilContext& rc) { return input ? input->getTexTransform(rc) : Transform(1); }

}  // namespace QUtils
