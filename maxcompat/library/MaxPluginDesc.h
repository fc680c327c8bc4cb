// The descriptor base of every plug-in of quil_TexMax. A descriptor class derives from it, holds
// its plug-in's parameter description as a member, fills it in its constructor and ends with
// publish(), which points the descriptor at the description and links it into the library's
// list. The static descriptor objects are defined in TexMaxLibrary.cpp, in enumeration order.
//
// Each plug-in's header declares its descriptor with QUIL_MAX_DESCRIPTOR (the class and the
// type of its parameter description); the plug-in's source file defines the constructor and
// newPlugin.
#pragma once

#include <cstdint>

#include "framework/plugin/QuilPlugin.h"

// Which interface IDs a descriptor accepts besides 0x7776FFFF ("EXT_QUIL_PLUGIN").
enum class MaxInterfaceSet { Light, ColorTexture, FloatTexture, PluginOnly };

class MaxPluginDesc : public QUtils::QuilPluginDesc {
public:
    MaxPluginDesc(uint64_t pluginID, const char* name, MaxInterfaceSet interfaces)
        : QuilPluginDesc(nullptr), pluginID(pluginID), name(name), interfaces(interfaces) {}

    uint64_t getPluginID() override { return pluginID; }
    const char* getName() override { return name; }
    // One implementation for all: the virtual destructor frees the object; null does nothing.
    void deletePlugin(Plugin* plugin) override;
    int supportsInterface(InterfaceID id) override;

protected:
    // The description is filled: point at it, count the descriptor and link it at the head.
    void publish(QUtils::QuilParameterListDesc& params);

private:
    uint64_t pluginID;
    const char* name;
    MaxInterfaceSet interfaces;
};

#define QUIL_MAX_DESCRIPTOR(DescClass, ParamsClass)      \
    class DescClass final : public MaxPluginDesc {       \
    public:                                              \
        DescClass();                                     \
        Plugin* newPlugin(PluginBase* host) override;    \
                                                         \
    private:                                             \
        ParamsClass params;                              \
    }
