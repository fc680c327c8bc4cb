// Interfaces through which plug-ins evaluate one another at a shading point, by result type:
// colour, float, vector, matrix, transform and integer textures, UVW generators and the GPU
// path of a texture. A plug-in parameter that holds a texture yields one of these pointers;
// the holder calls it from every render thread with the shading context.
//
// These are SDK types: the core hands them across libraries, so they live beside the other
// core headers. The texture plug-in bases that implement them are in framework/texture/.
// UVWGenInterface answers the same ID as TextureInterface; the two are told apart by their
// name strings and by the plug-in that answers the lookup (a plug-in never carries both).
#pragma once

#include <cstring>

#include "framework/plugin/PluginBase.h"
#include "qutils/Api.h"
#include "qutils/Types.h"

namespace QUtils {

class QuilContext;
class ShaderSource;
class OCLData;

namespace TextureInterfaceIDs {
constexpr InterfaceID Texture = 0x77780002;           // "EXT_TEXTURE"
constexpr InterfaceID TextureFloat = 0x7782F8E5;      // "EXT_TEXTURE_FLOAT"
constexpr InterfaceID TextureVector = 0x7782F8E6;     // "EXT_TEXTURE_VECTOR"
constexpr InterfaceID TextureMatrix = 0x7782F8E7;     // "EXT_TEXTURE_MATRIX"
constexpr InterfaceID TextureTransform = 0x7782F8E9;  // "EXT_TEXTURE_TRANSFORM"
constexpr InterfaceID TextureInt = 0x7782F8EA;        // "EXT_TEXTURE_INT"
constexpr InterfaceID UVWGen = 0x77780002;            // "EXT_UVWGEN"
constexpr InterfaceID RTTex = 0x77CFFFA6;             // "EXT_RTTEX"
}  // namespace TextureInterfaceIDs

class TextureInterface : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return TextureInterfaceIDs::Texture; }
    const char* getInterfaceName() const override { return "EXT_TEXTURE"; }
    virtual AColor getTexColor(QuilContext& rc) = 0;
    // The range of colours the texture can return.
    virtual void getTexColorBounds(AColor& min, AColor& max) = 0;
    // World-space bump vector at the shading point.
    virtual Vector getTexBumpVector(QuilContext& rc) { return Vector(0.0f, 0.0f, 0.0f); }
};

class TextureFloatInterface : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return TextureInterfaceIDs::TextureFloat; }
    const char* getInterfaceName() const override { return "EXT_TEXTURE_FLOAT"; }
    virtual float getTexFloat(QuilContext& rc) = 0;
    virtual void getTexFloatBounds(float& min, float& max) = 0;
    virtual Vector getTexBumpVector(QuilContext& rc) { return Vector(0.0f, 0.0f, 0.0f); }
};

class TextureVectorInterface : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return TextureInterfaceIDs::TextureVector; }
    const char* getInterfaceName() const override { return "EXT_TEXTURE_VECTOR"; }
    virtual Vector getTexVector(QuilContext& rc) = 0;
    virtual void getTexVectorBounds(Vector& min, Vector& max) = 0;
    virtual Vector getTexBumpVector(QuilContext& rc) { return Vector(0.0f, 0.0f, 0.0f); }
};

class TextureMatrixInterface : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return TextureInterfaceIDs::TextureMatrix; }
    const char* getInterfaceName() const override { return "EXT_TEXTURE_MATRIX"; }
    virtual Matrix getTexMatrix(QuilContext& rc) = 0;
};

class TextureTransformInterface : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return TextureInterfaceIDs::TextureTransform; }
    const char* getInterfaceName() const override { return "EXT_TEXTURE_TRANSFORM"; }
    virtual Transform getTexTransform(QuilContext& rc) = 0;
};

class TextureIntInterface : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return TextureInterfaceIDs::TextureInt; }
    const char* getInterfaceName() const override { return "EXT_TEXTURE_INT"; }
    virtual int getTexInt(QuilContext& rc) = 0;
};

// A surface object that answers a map-channel query (UVWGenInterface::queryMapChannel): its
// first own operation takes the query with the generator's map channel.
class MapChannelQuery : public PluginInterface {
public:
    virtual int queryChannel(QuilContext& rc, int channel, int kind, void* data) = 0;
};

class UVWGenInterface : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return TextureInterfaceIDs::UVWGen; }
    const char* getInterfaceName() const override { return "EXT_UVWGEN"; }
    // UVW coordinates of the shading point; *valid tells whether the point has any.
    virtual Vector getUVW(QuilContext& rc, bool* valid) = 0;
    // Extent of the UVW coordinates over the shading point's footprint.
    virtual Vector getUVWDerivBox(QuilContext& rc, bool* valid) = 0;
    // Local UVW basis (how UVW changes with position, as columns) and the UVW origin.
    virtual Transform getUVWTransform(QuilContext& rc, bool* valid) = 0;
    // A query that the core addresses to a surface object through the generator, which adds
    // its map channel: generators that read a map channel forward it (the object's query with
    // the channel in the second place); the others, and every generator for a null object,
    // answer 0. kind and data are the core's own and are passed through unread.
    virtual int queryMapChannel(QuilContext& rc, MapChannelQuery* object, int kind, void* data) { return 0; }
};

// The GPU path of a texture: source text for one of its outputs and a target.
class RTTexInterface : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return TextureInterfaceIDs::RTTex; }
    const char* getInterfaceName() const override { return "EXT_RTTEX"; }
    virtual void* getRTData() { return nullptr; }
    virtual void setRTData(void* data) {}
    // Appends the source of the named output for the target ("OCL", "MaterialDescriptor" ...);
    // non-zero when the request was handled.
    virtual int getSource(const char* outputName, const char* resultVar, const char* target,
                          ShaderSource& source, OCLData& data) = 0;

    // Asks another texture (or UVW generator), given by the interface its holder keeps, for its
    // source: through the GPU interface of the plug-in that owns it. 0 and nothing written for a
    // null interface or an owner without a GPU interface; else that getSource's result.
    QUIL_API int getRTTexInterfaceSource(PluginInterface* texture, const char* outputName, const char* resultVar,
                                         const char* target, ShaderSource& source, OCLData& data);
};

// Whether a texture that a parameter yields has GPU text: its owning plug-in answers "EXT_RTTEX",
// or it stands for a plain value that the scene gave (a constant texture of the core; the default
// of an unset parameter has none, as an unconnected texture).
QUIL_API bool hasTextureSource(PluginInterface* texture);
// Writes that text: the owner's getSource; for a plain value its constant, for the output of its
// kind ("float" of a number, "color" of a colour): "<var>=<value>f;" and
// "<var>=(float4)(<r>f, <g>f, <b>f, <a>f);" for the kernel, "float <value>" and
// "color <r> <g> <b>" (each "%f") for target "MaterialDescriptor". 0 and nothing written for a
// null texture, one without GPU text, another output or a kernel request without a variable.
QUIL_API int writeTextureSource(PluginInterface* texture, const char* outputName, const char* resultVar,
                                const char* target, ShaderSource& source, OCLData& data);

// Colour textures and UVW generators both answer 0x77780002; they are told apart by the
// interface name. Each answers null for null, another interface or the other kind.
inline TextureInterface* asColorTexture(PluginInterface* iface) {
    if (!iface || iface->getInterfaceID() != TextureInterfaceIDs::Texture) return nullptr;
    const char* name = iface->getInterfaceName();
    return name && std::strcmp(name, "EXT_UVWGEN") == 0 ? nullptr : static_cast<TextureInterface*>(iface);
}
inline UVWGenInterface* asUVWGen(PluginInterface* iface) {
    if (!iface || iface->getInterfaceID() != TextureInterfaceIDs::UVWGen) return nullptr;
    const char* name = iface->getInterfaceName();
    return name && std::strcmp(name, "EXT_UVWGEN") == 0 ? static_cast<UVWGenInterface*>(iface) : nullptr;
}
// The plug-in's colour texture interface, or null.
inline TextureInterface* colorTextureOf(PluginBase* plugin) {
    return asColorTexture(PluginBase::getInterface(plugin, TextureInterfaceIDs::Texture));
}
// The plug-in's UVW generator interface, or null (for a colour texture too).
inline UVWGenInterface* uvwGenOf(PluginBase* plugin) {
    return asUVWGen(PluginBase::getInterface(plugin, TextureInterfaceIDs::UVWGen));
}

}  // namespace QUtils
