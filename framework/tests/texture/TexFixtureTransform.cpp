// A transform texture whose value is its "transform" parameter: the textured UVW transform of
// generators.
#include "framework/plugin/QuilPlugin.h"
#include "qutils/TextureInterfaces.h"

using namespace QUtils;

namespace {

class TexFixtureTransform : public QuilPlugin, public TextureTransformInterface {
public:
    explicit TexFixtureTransform(QuilPluginDesc* desc) : QuilPlugin(desc) {
        // Binds the member to the parameter by name, so the string must match the one the
        // parameter list declares.
        getParameterList()->setParamCache("transform", &value);
    }
    PluginInterface* getInterface(InterfaceID id) override {
        // The cast selects the interface's own base subobject, whose address can differ from that
        // of the QuilPlugin part.
        if (id == TextureInterfaceIDs::TextureTransform) return static_cast<TextureTransformInterface*>(this);
        return QuilPlugin::getInterface(id);
    }
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }
    Transform getTexTransform(QuilContext& rc) override { return value; }

private:
    Transform value;
};

class TexFixtureTransformParams : public QuilParameterListDesc {
public:
    TexFixtureTransformParams() { addParamTransform("transform", 0, Transform(1)); }
};

// Must stay above the descriptor: globals in one source file are constructed in order of
// definition, and the descriptor's constructor receives this object's address.
TexFixtureTransformParams transformParams;
UserPluginDesc<TexFixtureTransform> transformDesc(2026121305, "TexFixtureTransform", &transformParams,
                                         {TextureInterfaceIDs::TextureTransform});

}  // namespace
