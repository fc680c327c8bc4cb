// The host side of the descriptor protocol: loads plug-in libraries, registers their
// descriptors, finds them by name or ID and creates numbered plug-in objects.
#pragma once

#include <cstdint>

#include "framework/plugin/PluginBase.h"
#include "framework/plugin/PluginDesc.h"

class PluginLog;

// Called with each library descriptor of an enumeration: non-zero to go on, 0 to stop.
class EnumPluginLibDescCallback {
public:
    virtual int operator()(PluginLibDesc* libDesc) = 0;

protected:
    ~EnumPluginLibDescCallback() {}
};

// Called with each plug-in object of an enumeration: non-zero to go on, 0 to stop.
class EnumPluginCallback {
public:
    virtual int operator()(Plugin* plugin) = 0;

protected:
    ~EnumPluginCallback() {}
};

// Where the manager saves and loads its state. Both operations return non-zero on success
// and report the bytes actually moved.
class PluginStream {
public:
    virtual int write(const void* buffer, int bytes, int* written) = 0;
    virtual int read(void* buffer, int bytes, int* bytesRead) = 0;

protected:
    ~PluginStream() {}
};

class PluginManager : public PluginBase {
public:
    // Loads every library that matches a path pattern such as "plugins/quil_*.so"; returns
    // the descriptor of the last library that loaded, or null.
    virtual PluginLibDesc* loadLibraries(const char* pathPattern, PluginBase* host, PluginLog* log) = 0;
    virtual int unloadLibrary(PluginLibDesc* libDesc, PluginBase* host) = 0;
    virtual int unloadAll(PluginBase* host) = 0;
    virtual int addSystemPluginDesc(PluginDesc* desc, PluginBase* host) = 0;
    virtual int removeSystemPluginDesc(PluginDesc* desc, PluginBase* host) = 0;
    virtual int clearSystemPluginDescs(PluginBase* host) = 0;
    // Both return the number of libraries (the system library included) or descriptors.
    virtual int enumLibraries(EnumPluginLibDescCallback* callback) = 0;
    virtual int enumPluginDescs(EnumPluginDescCallback* callback) = 0;
    virtual PluginDesc* findPluginDescByName(const char* name) = 0;
    virtual PluginDesc* findPluginDesc(uint64_t pluginID) = 0;
    virtual Plugin* newPluginByName(const char* name, PluginBase* host, uint64_t instanceID);
    // Instance ID 0 takes the next number.
    virtual Plugin* newPlugin(uint64_t pluginID, PluginBase* host, uint64_t instanceID) = 0;
    virtual int deletePlugin(Plugin* plugin) = 0;
    virtual void deleteAllPlugins() = 0;
    virtual int enumPlugins(EnumPluginCallback* callback) = 0;
    virtual Plugin* findPlugin(uint64_t instanceID) = 0;
    virtual int saveState(PluginStream* stream) = 0;
    virtual int loadState(PluginStream* stream) = 0;
    virtual void setPluginInstanceID(Plugin* plugin, uint64_t instanceID) = 0;
    // Copies the file name of the library that holds the plug-in's class; 0 when none does.
    virtual int getPluginFileName(Plugin* plugin, char* dest, int destSize) = 0;
    virtual void setNextInstanceID(uint64_t value) = 0;
};
