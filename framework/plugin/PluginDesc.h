// Descriptors: how a plug-in library tells its host what it holds.
//
// Each plug-in class has one static descriptor (PluginDesc); each library one static library
// descriptor (LibDesc) that enumerates them, returned by the library's only export getLibDesc.
// Descriptors push themselves on the library's list as they are constructed, so the enumeration
// visits them in the reverse order of construction.
//
// Defining a library, in the file that holds its last descriptors:
//     QUIL_LIBRARY("MyLib", "Plug-ins that do this")                  // every listed descriptor
//     QUIL_SINGLE_PLUGIN_LIBRARY("MyLib", "One plug-in", myPluginDesc)  // one static descriptor
#pragma once

#include <cstdint>

#include "framework/plugin/PluginBase.h"

// Base of plug-in descriptors.
class PluginDesc : public PluginBase {
public:
    virtual uint64_t getPluginID() = 0;
    // A new object of the class, or null when it cannot be made. The host is not used by the
    // framework's classes.
    virtual Plugin* newPlugin(PluginBase* host) = 0;
    // Destroys an object made by this descriptor.
    virtual void deletePlugin(Plugin* plugin) = 0;
    // Non-zero when objects of the class answer the interface (both words compared).
    virtual int supportsInterface(InterfaceID id) = 0;
    virtual const char* getName() = 0;
    virtual void registerPlugin(PluginBase* host) {}
    virtual void unregisterPlugin(PluginBase* host) {}
    // Optional text about the plug-in (credits of components it uses).
    virtual const char* getAboutText() { return nullptr; }
};

// Called with each descriptor of an enumeration: non-zero to go on, 0 to stop.
class EnumPluginDescCallback {
public:
    virtual int operator()(PluginDesc* desc) = 0;

protected:
    ~EnumPluginDescCallback() {}
};

// Base of library descriptors.
class PluginLibDesc : public PluginBase {
public:
    virtual const char* getLibName() = 0;
    virtual const char* getLibDescription() = 0;
    // Calls the callback with each descriptor until it answers 0; returns the number of
    // descriptors visited (including the one that stopped it). A null callback only counts.
    virtual int enumPluginDescs(EnumPluginDescCallback* callback) = 0;
};

// The library descriptor of a plug-in library. It works on two statics of its library (each
// library compiles its own copy of this code): the descriptor list and the descriptor count,
// both zero before any constructor runs.
class LibDesc : public PluginLibDesc {
public:
    struct DescNode {
        PluginDesc* desc;
        DescNode* next;
    };

    ~LibDesc() override;
    int enumPluginDescs(EnumPluginDescCallback* callback) override;

    // Steps every descriptor constructor ends with: count it and push it on the list.
    static void addDescriptor(PluginDesc* desc);
    static DescNode** descriptorList();
    static int descriptorCount();
};

#define QUIL_EXPORT_GETLIBDESC(object)                                            \
    extern "C" __attribute__((visibility("default"))) PluginLibDesc* getLibDesc() { \
        return &(object);                                                          \
    }

// Defines the library descriptor (after the descriptors of this file) and getLibDesc.
#define QUIL_LIBRARY(libName, libDescription)                                  \
    namespace {                                                                \
    class QuilThisLibDesc final : public LibDesc {                             \
    public:                                                                    \
        const char* getLibName() override { return libName; }                  \
        const char* getLibDescription() override { return libDescription; }    \
    };                                                                         \
    QuilThisLibDesc quilThisLibDesc;                                           \
    }                                                                          \
    QUIL_EXPORT_GETLIBDESC(quilThisLibDesc)

// A library of one plug-in answers the enumeration with its static descriptor alone. It is
// still a LibDesc, so the list node its descriptor pushed is freed at unload.
#define QUIL_SINGLE_PLUGIN_LIBRARY(libName, libDescription, descObject)          \
    namespace {                                                                \
    class QuilThisLibDesc final : public LibDesc {                             \
    public:                                                                    \
        const char* getLibName() override { return libName; }                  \
        const char* getLibDescription() override { return libDescription; }    \
        int enumPluginDescs(EnumPluginDescCallback* callback) override {       \
            if (callback) (*callback)(&(descObject));                          \
            return 1;                                                          \
        }                                                                      \
    };                                                                         \
    QuilThisLibDesc quilThisLibDesc;                                           \
    }                                                                          \
    QUIL_EXPORT_GETLIBDESC(quilThisLibDesc)
