// The descriptor base of every plug-in of quil_TexXSI. A descriptor holds its plug-in's
// parameter description, fills it in its constructor and ends with publish(), which points the
// descriptor at the description and links it at the head of the library's list. The static
// descriptors are defined in TexXSILibrary.cpp, in row order.
#pragma once

#include <cstdint>

#include "framework/plugin/QuilPlugin.h"
#include "framework/texture/MappedTexture.h"
#include "framework/texture/UVWGenBase.h"

class XsiPluginDesc : public QUtils::QuilPluginDesc {
public:
    // extraInterface: the one interface ID accepted besides 0x7776FFFF, 0 for none.
    XsiPluginDesc(uint64_t pluginID, const char* name, InterfaceID extraInterface)
        : QuilPluginDesc(nullptr), pluginID(pluginID), name(name), extraInterface(extraInterface) {}

    uint64_t getPluginID() override { return pluginID; }
    const char* getName() override { return name; }
    void deletePlugin(Plugin* plugin) override { delete plugin; }
    int supportsInterface(InterfaceID id) override;

protected:
    void publish(QUtils::QuilParameterListDesc& params);

private:
    uint64_t pluginID;
    const char* name;
    InterfaceID extraInterface;
};

// A descriptor whose description is a ParamsClass (constructed with the registration flags or
// transform flag the constructor passes) followed by the rows the constructor adds.
#define QUIL_XSI_DESCRIPTOR(DescClass, ParamsClass)    \
    class DescClass final : public XsiPluginDesc {     \
    public:                                            \
        DescClass();                                   \
        Plugin* newPlugin(PluginBase* host) override;  \
                                                       \
    private:                                           \
        ParamsClass params;                            \
    }

// A procedural texture's descriptor: the mapped-texture rows (by the registration flags) first.
#define QUIL_XSI_MAPPED_DESCRIPTOR(DescClass) QUIL_XSI_DESCRIPTOR(DescClass, MappedTextureParams)
