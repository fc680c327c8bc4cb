/*
 * Switches a matrix by the object hit. Construction binds the inputs, frameBegin pairs nodes with
 * matrix textures, and getTexMatrix looks up the pair for the hit. frameEnd releases the entries,
 * so lookups after it give the default.
 */
#include "textures/single/switch/TexSwitchMatrix.h"

#include "textures/single/common/EmbeddedParamsDesc.h"

using namespace QUtils;

namespace {

class TexSwitchMatrixParams : public QuilParameterListDesc {
public:
    TexSwitchMatrixParams() {
        addParamPlugin("nodes", InterfaceIDs::QuilPlugin, PARAM_LIST);
        addParamPlugin("textures", TextureInterfaceIDs::TextureMatrix, PARAM_LIST);
        addParamTextureMatrix("default_texture");
    }
};

}  // namespace

TexSwitchMatrix::TexSwitchMatrix(QuilPluginDesc* desc) : QuilPlugin(desc) { inputs.bind(getParameterList()); }

// Adds the matrix interface to those the base answers; any other ID is passed on.
PluginInterface* TexSwitchMatrix::getInterface(InterfaceID id) {
    if (id == TextureInterfaceIDs::TextureMatrix) return static_cast<TextureMatrixInterface*>(this);
    return QuilPlugin::getInterface(id);
}

void TexSwitchMatrix::frameBegin(QuilRenderer* renderer) {
    QuilPlugin::frameBegin(renderer);
    inputs.buildTable();
}

void TexSwitchMatrix::frameEnd(QuilRenderer*) { inputs.clearTable(); }

Matrix TexSwitchMatrix::getTexMatrix(QuilContext& rc) {
    TextureMatrixInterface* chosen = inputs.choose(rc);
    // A null choice leaves the identity, so a transformation by the result changes nothing.
    return chosen ? chosen->getTexMatrix(rc) : Matrix(1.0f);
}

QuilPluginDesc& texSwitchMatrixDesc() {
    static EmbeddedParamsDesc<TexSwitchMatrix, TexSwitchMatrixParams> desc(2010100105, "TexSwitchMatrix",
                                                                           {TextureInterfaceIDs::TextureMatrix});
    return desc;
}
