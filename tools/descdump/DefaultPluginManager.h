// The plug-in manager: a table of loaded libraries (record 0 is the built-in system library),
// descriptor registration with duplicate-ID rejection, lookups and numbered plug-in objects.
// Single-threaded.
#pragma once

#include <cstdint>
#include <map>

#include "framework/plugin/Table.h"
#include "platform/os/DynamicLibrary.h"
#include "tools/descdump/PluginManager.h"

// The manager's built-in library: descriptors added by the host itself.
class SystemLibDesc : public PluginLibDesc {
public:
    SystemLibDesc() : descs(100) {}

    const char* getLibName() override { return "SystemLib"; }
    const char* getLibDescription() override { return "System plugins"; }
    int enumPluginDescs(EnumPluginDescCallback* callback) override;

    QUtils::Table<PluginDesc*> descs;
};

class DefaultPluginManager : public PluginManager {
public:
    // Longest folder item with the file pattern, and longest library path (characters).
    static constexpr int maxFolderPattern = 1023;
    static constexpr int maxFilePath = 511;
    // Characters of the folder list that are read.
    static constexpr int maxFolderList = 51200;

    struct LibraryRecord {
        char fileName[maxFilePath + 1];
        PluginLibDesc* libDesc;
        QUtils::os::LibraryHandle module;
    };

    DefaultPluginManager();
    ~DefaultPluginManager() override;
    DefaultPluginManager(const DefaultPluginManager&) = delete;
    DefaultPluginManager& operator=(const DefaultPluginManager&) = delete;

    // Loads the libraries matching pattern in every folder of a ';'-separated list; the list
    // ends at its first empty item. False when an exception stopped a folder.
    bool loadPlugins(const char* folderList, const char* pattern, PluginBase* host, PluginLog* log);

    PluginLibDesc* loadLibraries(const char* pathPattern, PluginBase* host, PluginLog* log) override;
    int unloadLibrary(PluginLibDesc* libDesc, PluginBase* host) override;
    int unloadAll(PluginBase* host) override;
    int addSystemPluginDesc(PluginDesc* desc, PluginBase* host) override;
    int removeSystemPluginDesc(PluginDesc* desc, PluginBase* host) override;
    int clearSystemPluginDescs(PluginBase* host) override;
    int enumLibraries(EnumPluginLibDescCallback* callback) override;
    int enumPluginDescs(EnumPluginDescCallback* callback) override;
    PluginDesc* findPluginDescByName(const char* name) override;
    PluginDesc* findPluginDesc(uint64_t pluginID) override;
    Plugin* newPlugin(uint64_t pluginID, PluginBase* host, uint64_t instanceID) override;
    int deletePlugin(Plugin* plugin) override;
    void deleteAllPlugins() override;
    int enumPlugins(EnumPluginCallback* callback) override;
    Plugin* findPlugin(uint64_t instanceID) override;
    int saveState(PluginStream* stream) override;
    int loadState(PluginStream* stream) override;
    void setPluginInstanceID(Plugin* plugin, uint64_t instanceID) override;
    int getPluginFileName(Plugin* plugin, char* dest, int destSize) override;
    void setNextInstanceID(uint64_t value) override { instanceCounter = value; }
    virtual void release() { delete this; }

    // Loads one library and attaches its descriptors; null when it is not a plug-in library,
    // when loading it threw (reported as a failed library) or when it is loaded already (the
    // same file reached through another folder item: skipped, registered once).
    PluginLibDesc* loadPluginLibrary(const char* fileName, PluginBase* host, PluginLog* log);

    uint64_t nextInstanceID() const { return instanceCounter; }

private:
    void loadFolder(const char* folder, const char* pattern, PluginBase* host, PluginLog* log, bool& ok);
    // Detaches the descriptors of record index and unloads its module; false when it cannot.
    bool unloadRecord(int index, PluginBase* host);
    void removeRecord(int index);
    bool isLoaded(QUtils::os::LibraryHandle module) const;
    void unmapPlugin(Plugin* plugin);
    // Index of desc in the system table, searched from the last entry; -1 when absent.
    int findSystemDesc(PluginDesc* desc) const;
    void removeSystemDescAt(int index, PluginBase* host);

    SystemLibDesc systemLib;
    QUtils::Table<LibraryRecord> libraries;
    std::multimap<uint64_t, Plugin*> plugins;
    uint64_t instanceCounter;  // the last instance ID handed out
};
