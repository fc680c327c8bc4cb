// The descriptor of a plug-in class in a one-texture library of several plug-ins. It embeds the
// class's parameter description, counts itself in the library, answers 0x7776FFFF and the listed
// interface IDs, and makes objects with the heap-reporting allocation (null when that fails).
//
// Such a library builds its descriptors in a fixed order in its registration file: each plug-in
// source offers its descriptor through a function that builds it on the first call, and the
// registration file calls those functions in build order (the enumeration visits them
// backwards).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <new>

#include "framework/plugin/QuilPlugin.h"

template <class PluginClass, class Params>
class EmbeddedParamsDesc : public UserPluginDesc<PluginClass> {
public:
    // The description is filled before any object asks for it: the base only keeps its address.
    EmbeddedParamsDesc(uint64_t pluginID, const char* name, std::initializer_list<InterfaceID> interfaces = {})
        : UserPluginDesc<PluginClass>(pluginID, name, &params, interfaces) {}

    Plugin* newPlugin(PluginBase*) override {
        try {
            return new PluginClass(this);
        } catch (const char*) {
            return nullptr;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

private:
    Params params;
};
