// A one-texture library: one plug-in class, whose name is also the library's name, described by
// one static parameter description. Ends the plug-in's source file:
//
//     TexRampParams texRampParams;   // static description of the library
//     QUIL_ONE_TEXTURE_LIBRARY(TexRamp, 200512270, "Ramp Texture plugin for Quil", texRampParams,
//                              {InterfaceIDs::Texture})
//
// The descriptor (a UserPluginDesc) answers 0x7776FFFF plus the listed interface IDs, makes the
// plug-in with the heap-reporting allocation and deletes it through its virtual destructor; the
// library enumerates that one descriptor.
#pragma once

#include "framework/plugin/QuilPlugin.h"

#define QUIL_ONE_TEXTURE_LIBRARY(PluginClass, pluginID, libDescription, paramsObject, ...)          \
    namespace {                                                                                    \
    UserPluginDesc<PluginClass> quilOneTextureDesc(pluginID, #PluginClass, &(paramsObject), __VA_ARGS__); \
    }                                                                                              \
    QUIL_SINGLE_PLUGIN_LIBRARY(#PluginClass, libDescription, quilOneTextureDesc)
