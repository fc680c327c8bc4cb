#include "textures/single/common/ColorTextures.h"

using namespace QUtils;

TextureInterface* colorTextureOf(PluginBase* plugin) {
    return asColorTexture(PluginBase::getInterface(plugin, TextureInterfaceIDs::Texture));
}
