/*
 * Finds plug-in libraries in a list of folders, loads them, registers their descriptors with a
 * host, and creates and tracks the objects made from those descriptors. Control runs from
 * loadPlugins through loadFolder and loadLibraries to loadPluginLibrary, which adds a record to
 * the library table before it attaches the descriptors. Lookups and enumerations walk that same
 * table, with small callback structs carrying the result out of each library's own enumeration.
 * Objects live in a separate map keyed by instance ID, and the key must agree with the ID stored
 * in the object. Descriptors are unregistered before their module is unloaded.
 */
#include "tools/descdump/DefaultPluginManager.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/FileSystem.h"
#include "tools/descdump/PluginLog.h"
#include "tools/descdump/TextOrEmpty.h"

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Leading blanks and tabs go; of a run of separators only the last stays, except that a
// leading pair of equal separators (a network path) is kept.
std::string cleanFolderPattern(const std::string& text) {
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos)
        return std::string();
    std::string cleaned;
    // Only the first of the pair is added here; the loop adds the other one. For "///a" the loop
    // still drops the middle separator, so the result is "//a".
    if (i + 1 < text.size() && isSeparator(text[i]) && text[i + 1] == text[i])
        cleaned += text[i++];
    for (; i < text.size(); ++i) {
        if (isSeparator(text[i]) && i + 1 < text.size() && isSeparator(text[i + 1]))
            continue;
        cleaned += text[i];
    }
    return cleaned;
}

// Counts every descriptor it sees and passes it on; stops the whole walk when the inner
// callback answers 0.
struct EnumDescs : EnumPluginDescCallback {
    explicit EnumDescs(EnumPluginDescCallback* inner) : inner(inner) {}
    int operator()(PluginDesc* desc) override {
        ++visits;
        // Without an inner callback the walk just counts. The stopped flag is needed because a 0
        // returned from here ends only the current library's enumeration, not the walk over the
        // libraries.
        if (inner && !(*inner)(desc)) {
            stopped = true;
            return 0;
        }
        return 1;
    }
    int visits = 0;
    bool stopped = false;
    EnumPluginDescCallback* inner;
};

// Another descriptor (compared by address) with the given plug-in ID.
struct FindPluginDescCb : EnumPluginDescCallback {
    FindPluginDescCb(uint64_t pluginID, PluginDesc* excluded) : excluded(excluded), pluginID(pluginID) {}
    int operator()(PluginDesc* desc) override {
        // With a null excluded pointer the first descriptor with the ID matches. AttachDescCb
        // passes the descriptor under test, which would otherwise be found as its own duplicate.
        if (desc != excluded && desc->getPluginID() == pluginID) {
            found = desc;
            return 0;
        }
        return 1;
    }
    PluginDesc* found = nullptr;
    PluginDesc* excluded;
    uint64_t pluginID;
};

// Stops at the first exact, case-sensitive match. Descriptors with a null name are passed over,
// but the name searched for must not be null, which findPluginDescByName checks beforehand.
struct FindPluginDescByNameCb : EnumPluginDescCallback {
    explicit FindPluginDescByNameCb(const char* name) : name(name) {}
    int operator()(PluginDesc* desc) override {
        const char* descName = desc->getName();
        if (descName && std::strcmp(descName, name) == 0) {
            found = desc;
            return 0;
        }
        return 1;
    }
    PluginDesc* found = nullptr;
    const char* name;
};

// Tells whether a library holds a plug-in ID. It compares IDs, not descriptor addresses, so a
// descriptor in another library with the same ID matches as well.
struct EnumThisLibraryPlugins : EnumPluginDescCallback {
    explicit EnumThisLibraryPlugins(uint64_t pluginID) : pluginID(pluginID) {}
    int operator()(PluginDesc* desc) override {
        if (desc->getPluginID() == pluginID) {
            found = true;
            return 0;
        }
        return 1;
    }
    bool found = false;
    uint64_t pluginID;
};

// Registers each descriptor of a newly loaded library whose plug-in ID no other descriptor
// has; the search covers every library, this one and rejected descriptors included.
struct AttachDescCb : EnumPluginDescCallback {
    AttachDescCb(PluginManager* manager, PluginLog* log, PluginBase* host) : manager(manager), log(log), host(host) {}
    int operator()(PluginDesc* desc) override {
        // This walks all libraries from inside the enumeration of one of them. Two descriptors of
        // the same library that share an ID each find the other, so neither is registered.
        FindPluginDescCb other(desc->getPluginID(), desc);
        manager->enumPluginDescs(&other);
        if (other.found) {
            ++duplicates;
            if (log)
                log->warning("Duplicate plugin IDs: %s and %s\n", textOrEmpty(other.found->getName()), textOrEmpty(desc->getName()));
        } else {
            if (log)
                log->detail("Found plugin \"%s\"\n", textOrEmpty(desc->getName()));
            desc->registerPlugin(host);
        }
        // Going on after a duplicate lets the library's remaining descriptors register.
        return 1;
    }
    PluginManager* manager;
    PluginLog* log;
    PluginBase* host;
    int duplicates = 0;
};

// Unregisters every descriptor the library enumerates, including those that AttachDescCb rejected,
// so unregisterPlugin can run on a descriptor that was never registered with the host.
struct DetachDescCb : EnumPluginDescCallback {
    explicit DetachDescCb(PluginBase* host) : host(host) {}
    int operator()(PluginDesc* desc) override {
        desc->unregisterPlugin(host);
        return 1;
    }
    PluginBase* host;
};

// Written first by saveState and required by loadState; with another value, states saved before
// are refused.
constexpr uint32_t stateTag = 256;

}  // namespace

// Without a callback this gives the number of descriptors; with one, the number visited, counting
// the one that stopped the walk.
int SystemLibDesc::enumPluginDescs(EnumPluginDescCallback* callback) {
    if (!callback)
        return descs.count();
    int visits = 0;
    for (int i = 0; i < descs.count(); ++i) {
        ++visits;
        if (!(*callback)(descs[i]))
            break;
    }
    return visits;
}

// The name only leads to an ID, and newPlugin searches again by that ID, so among descriptors
// sharing an ID the first in table order makes the object. An unknown name returns before
// newPlugin and uses up no instance ID.
Plugin* PluginManager::newPluginByName(const char* name, PluginBase* host, uint64_t instanceID) {
    PluginDesc* desc = findPluginDescByName(name);
    return desc ? newPlugin(desc->getPluginID(), host, instanceID) : nullptr;
}

// Record 0 must stay the system library: the unload loops and isLoaded start at index 1 because it
// has no module. Its empty file name is what getPluginFileName gives for system plug-ins.
DefaultPluginManager::DefaultPluginManager() : libraries(100), instanceCounter(0) {
    LibraryRecord* system = libraries.append();
    system->fileName[0] = '\0';
    system->libDesc = &systemLib;
    system->module = nullptr;
}

// Both steps pass a null host to unregisterPlugin. Objects still in the map are not deleted here;
// deleteAllPlugins has to run earlier, while the libraries holding their code are loaded.
DefaultPluginManager::~DefaultPluginManager() {
    unloadAll(nullptr);
    clearSystemPluginDescs(nullptr);
}

bool DefaultPluginManager::loadPlugins(const char* folderList, const char* pattern, PluginBase* host, PluginLog* log) {
    bool ok = true;
    // Looking one character past the limit tells a list of exactly 51200 characters, which is
    // complete, from a longer one, which is cut. A null list skips the loop and still logs the
    // closing line.
    const size_t listLength = folderList ? strnlen(folderList, maxFolderList + 1) : 0;
    const bool listCut = listLength > size_t(maxFolderList);
    const char* end = folderList + (listCut ? maxFolderList : listLength);
    // For "a;b;;c" the folders a and b are loaded and c is never reached.
    for (const char* item = folderList; item && item < end;) {
        const char* itemEnd = item;
        while (itemEnd < end && *itemEnd != ';')
            ++itemEnd;
        if (itemEnd == item)
            break;  // an empty item ends the list
        // When the character at the limit is a ';' the last folder is whole and still gets loaded.
        if (itemEnd == end && listCut && *end != ';') {
            // The limit falls inside this folder: searching a cut name could open another one.
            if (log)
                log->error("Plugin path too long: \"%.*s...\"\n", 64, item);
            break;
        }
        loadFolder(std::string(item, itemEnd).c_str(), pattern, host, log, ok);
        item = itemEnd + 1;
    }
    if (log)
        log->info("Finished loading plugins.\n");
    return ok;
}

// Folder and pattern are joined without a separator, so one of them must supply it: "plugins" and
// "*.so" would search for "plugins*.so". The length is checked before cleaning, so blanks and
// doubled separators count. A path that is too long is logged and skipped but leaves ok unchanged.
void DefaultPluginManager::loadFolder(const char* folder, const char* pattern, PluginBase* host, PluginLog* log, bool& ok) {
    const std::string item = std::string(folder) + textOrEmpty(pattern);
    if (item.size() > size_t(maxFolderPattern)) {
        if (log)
            log->error("Plugin path too long: \"%s\"\n", item.c_str());
        return;
    }
    const std::string path = cleanFolderPattern(item);
    if (log)
        log->info("Loading plugins from \"%s\"\n", path.c_str());
    // Catching here confines an exception to its folder: the caller goes on with the next item,
    // and libraries already loaded from this folder keep their records.
    try {
        loadLibraries(path.c_str(), host, log);
    } catch (...) {
        if (log)
            log->error("Fatal error loading plugins.\n");
        ok = false;
    }
}

PluginLibDesc* DefaultPluginManager::loadLibraries(const char* pathPattern, PluginBase* host, PluginLog* log) {
    if (!pathPattern)
        return nullptr;
    const std::string fullPattern = QUtils::os::fullPath(pathPattern);
    if (fullPattern.size() > size_t(maxFilePath)) {
        if (log)
            log->error("Plugin path too long: \"%s\"\n", fullPattern.c_str());
        return nullptr;
    }
    const size_t lastSeparator = fullPattern.find_last_of("/\\");
    const std::string folder = fullPattern.substr(0, lastSeparator == std::string::npos ? 0 : lastSeparator + 1);
    if (log)
        log->detail("loadLibrary(%s)\n", pathPattern);

    const std::vector<std::string> names = QUtils::os::findFiles(fullPattern);
    if (names.empty())
        return nullptr;
    PluginLibDesc* last = nullptr;
    int loaded = 0;
    for (const std::string& name : names) {
        // A null result covers failed files, files that are no plug-in library and libraries
        // loaded before; none of them counts or replaces the last library returned.
        if (PluginLibDesc* libDesc = loadPluginLibrary((folder + name).c_str(), host, log)) {
            last = libDesc;
            ++loaded;
        }
    }
    if (log) {
        log->info("%d plugin(s) loaded successfully\n", loaded);
        log->endInfo();
    }
    return last;
}

PluginLibDesc* DefaultPluginManager::loadPluginLibrary(const char* fileName, PluginBase* host, PluginLog* log) {
    if (!fileName)
        return nullptr;
    // The limit of 511 characters plus the terminator fills the record's fileName exactly; the
    // unchecked strcpy below relies on this test.
    if (std::strlen(fileName) > size_t(maxFilePath)) {
        if (log)
            log->error("Error loading plugin library \"%s\" (%i)\n", fileName, ENAMETOOLONG);
        return nullptr;
    }
    QUtils::os::LibraryHandle module = nullptr;
    try {
        module = QUtils::os::loadLibrary(fileName);
    } catch (...) {
        // A static constructor of the library threw: a failed library, the next file follows.
        if (log)
            log->error("Error loading plugin library \"%s\"\n", fileName);
        return nullptr;
    }
    // The unload gives back the reference taken by this second load, while the existing record
    // keeps its own.
    if (module && isLoaded(module)) {
        // The same library reached again (a folder listed twice): it is registered already.
        QUtils::os::unloadLibrary(module);
        return nullptr;
    }
    if (!module) {
        if (log) {
            log->error("Error loading plugin library \"%s\" (%i)\n", fileName, QUtils::os::lastLibraryError());
            log->detail("%s\n", QUtils::os::lastLibraryErrorText().c_str());
        }
        return nullptr;
    }
    typedef PluginLibDesc* (*GetLibDescFunc)();
    GetLibDescFunc getLibDesc = reinterpret_cast<GetLibDescFunc>(QUtils::os::findSymbol(module, "getLibDesc"));
    if (!getLibDesc)
        return nullptr;  // not a plug-in library; it stays loaded, unrecorded

    // The record goes into the table before the library's code runs, so the duplicate search in
    // AttachDescCb covers this library too. After getLibDesc the table is indexed again instead of
    // using the record pointer, which holds even if the table has grown meanwhile.
    const int index = libraries.count();
    LibraryRecord* record = libraries.append();
    std::strcpy(record->fileName, fileName);
    record->libDesc = nullptr;
    record->module = module;
    PluginLibDesc* libDesc = nullptr;
    try {
        libDesc = getLibDesc();
        // This must be stored before the enumeration below: the manager's enumPluginDescs skips
        // records whose libDesc is null, and duplicates within this library would go unseen.
        libraries[index].libDesc = libDesc;
        AttachDescCb attach(this, log, host);
        if (libDesc)
            libDesc->enumPluginDescs(&attach);
    } catch (...) {
        if (log)
            log->error("Error loading plugin library \"%s\"\n", fileName);
        removeRecord(index);
        return nullptr;
    }
    if (log)
        log->detail("Plugin library \"%s\" loaded.\n", fileName);
    return libDesc;
}

bool DefaultPluginManager::isLoaded(QUtils::os::LibraryHandle module) const {
    for (int i = 1; i < libraries.count(); ++i)
        if (libraries[i].module == module)
            return true;
    return false;
}

// The last record fills the gap, so the order changes: S, A, B, C without A becomes S, C, B. Loops
// that remove records must run from the end down, so that the moved record is one they have
// already handled. Lookups that take the first match can also give another descriptor afterwards.
void DefaultPluginManager::removeRecord(int index) {
    const int last = libraries.count() - 1;
    if (index != last)
        libraries[index] = libraries[last];
    libraries.setCount(last);
}

bool DefaultPluginManager::unloadRecord(int index, PluginBase* host) {
    LibraryRecord& record = libraries[index];
    if (!record.libDesc)
        return false;
    DetachDescCb detach(host);
    // Descriptors are unregistered while the module is still loaded, because their code lives in
    // it.
    record.libDesc->enumPluginDescs(&detach);
    return QUtils::os::unloadLibrary(record.module);
}

// Record 0 is out of reach, so the system library gives 0. So does a null libDesc, since
// unloadRecord refuses records without a library descriptor.
int DefaultPluginManager::unloadLibrary(PluginLibDesc* libDesc, PluginBase* host) {
    for (int i = libraries.count() - 1; i >= 1; --i) {
        if (libraries[i].libDesc != libDesc)
            continue;
        if (!unloadRecord(i, host))
            return 0;
        removeRecord(i);
        return 1;
    }
    return 0;
}

// A record that cannot be unloaded stays in the table and the loop carries on; the result is 1
// only when none was left behind.
int DefaultPluginManager::unloadAll(PluginBase* host) {
    bool all = true;
    for (int i = libraries.count() - 1; i >= 1; --i) {
        if (unloadRecord(i, host))
            removeRecord(i);
        else
            all = false;
    }
    return all;
}

int DefaultPluginManager::findSystemDesc(PluginDesc* desc) const {
    for (int i = systemLib.descs.count() - 1; i >= 0; --i)
        if (systemLib.descs[i] == desc)
            return i;
    return -1;
}

void DefaultPluginManager::removeSystemDescAt(int index, PluginBase* host) {
    QUtils::Table<PluginDesc*>& descs = systemLib.descs;
    PluginDesc* desc = descs[index];
    // The last entry takes the freed slot, which is why desc is read first. The table no longer
    // holds the descriptor when unregisterPlugin runs.
    descs[index] = descs[descs.count() - 1];
    descs.setCount(descs.count() - 1);
    desc->unregisterPlugin(host);
}

int DefaultPluginManager::addSystemPluginDesc(PluginDesc* desc, PluginBase* host) {
    if (!desc)
        return 0;
    // Adding a descriptor again unregisters it, moves it to the end and registers it anew, so the
    // table holds each address once. Unlike for loaded libraries, plug-in IDs are not compared
    // here.
    const int index = findSystemDesc(desc);
    if (index >= 0)
        removeSystemDescAt(index, host);
    systemLib.descs.append(desc);
    desc->registerPlugin(host);
    return 1;
}

// Removing a descriptor that is not in the table also counts as success.
int DefaultPluginManager::removeSystemPluginDesc(PluginDesc* desc, PluginBase* host) {
    const int index = findSystemDesc(desc);
    if (index >= 0)
        removeSystemDescAt(index, host);
    return 1;
}

// The entries stay in the table until all are unregistered. The table holds plain pointers, and
// the descriptors themselves are not deleted.
int DefaultPluginManager::clearSystemPluginDescs(PluginBase* host) {
    for (int i = systemLib.descs.count() - 1; i >= 0; --i)
        systemLib.descs[i]->unregisterPlugin(host);
    systemLib.descs.freeMem();
    return 1;
}

// Goes from the last record to the system library. The result is the number of records at the
// start, including those without a library descriptor, even when the callback stops early.
int DefaultPluginManager::enumLibraries(EnumPluginLibDescCallback* callback) {
    const int count = libraries.count();
    if (callback) {
        for (int i = count - 1; i >= 0; --i) {
            if (libraries[i].libDesc && !(*callback)(libraries[i].libDesc))
                break;
        }
    }
    return count;
}

// Runs from the last record down to the system library, the reverse of the find methods. With a
// null callback it gives the total number of descriptors.
int DefaultPluginManager::enumPluginDescs(EnumPluginDescCallback* callback) {
    int visits = 0;
    for (int i = libraries.count() - 1; i >= 0; --i) {
        PluginLibDesc* libDesc = libraries[i].libDesc;
        if (!libDesc)
            continue;
        EnumDescs adapter(callback);
        libDesc->enumPluginDescs(&adapter);
        visits += adapter.visits;
        if (adapter.stopped)
            break;
    }
    return visits;
}

PluginDesc* DefaultPluginManager::findPluginDescByName(const char* name) {
    if (!name)
        return nullptr;
    for (int i = 0; i < libraries.count(); ++i) {
        if (!libraries[i].libDesc)
            continue;
        FindPluginDescByNameCb find(name);
        libraries[i].libDesc->enumPluginDescs(&find);
        if (find.found)
            return find.found;
    }
    return nullptr;
}

// The system library is searched first, then the records in table order, so a system descriptor
// wins over a library's one with the same ID. Descriptors rejected as duplicates at loading can be
// found here too.
PluginDesc* DefaultPluginManager::findPluginDesc(uint64_t pluginID) {
    for (int i = 0; i < libraries.count(); ++i) {
        if (!libraries[i].libDesc)
            continue;
        FindPluginDescCb find(pluginID, nullptr);
        libraries[i].libDesc->enumPluginDescs(&find);
        if (find.found)
            return find.found;
    }
    return nullptr;
}

// The library is the first one holding the plug-in's ID. A null dest or a size below 1 skips the
// copy, and the result still tells whether a library was found.
int DefaultPluginManager::getPluginFileName(Plugin* plugin, char* dest, int destSize) {
    if (!plugin)
        return 0;
    PluginDesc* desc = plugin->getPluginDesc();
    const uint64_t pluginID = desc ? desc->getPluginID() : 0;
    for (int i = 0; i < libraries.count(); ++i) {
        if (!libraries[i].libDesc)
            continue;
        EnumThisLibraryPlugins holds(pluginID);
        libraries[i].libDesc->enumPluginDescs(&holds);
        if (!holds.found)
            continue;
        if (dest && destSize >= 1) {
            // A name that is too long is cut to leave room for the terminator: with destSize 5,
            // "/opt/a.so" gives "/opt".
            const size_t length = strnlen(libraries[i].fileName, size_t(destSize) - 1);
            std::memcpy(dest, libraries[i].fileName, length);
            dest[length] = '\0';
        }
        return 1;
    }
    return 0;
}

Plugin* DefaultPluginManager::newPlugin(uint64_t pluginID, PluginBase* host, uint64_t instanceID) {
    // With the counter at 7, an ID of 0 becomes 8. An ID chosen by the caller is refused when it
    // is in use and does not move the counter.
    if (instanceID == 0)
        instanceID = ++instanceCounter;  // used up even when the object cannot be made
    else if (plugins.count(instanceID))
        return nullptr;
    PluginDesc* desc = findPluginDesc(pluginID);
    if (!desc)
        return nullptr;
    Plugin* plugin = desc->newPlugin(host);
    if (!plugin)
        return nullptr;
    plugin->setInstanceID(instanceID);
    plugins.emplace(instanceID, plugin);
    return plugin;
}

// Searches under the object's current instance ID, so it must run before that ID changes and while
// the object is alive. Several objects can share an ID after setPluginInstanceID; only entries for
// this very object are erased.
void DefaultPluginManager::unmapPlugin(Plugin* plugin) {
    auto range = plugins.equal_range(plugin->getInstanceID());
    for (auto it = range.first; it != range.second;) {
        if (it->second == plugin)
            it = plugins.erase(it);
        else
            ++it;
    }
}

// The object leaves the map even when it has no descriptor to delete it and the result is 0.
int DefaultPluginManager::deletePlugin(Plugin* plugin) {
    if (!plugin)
        return 0;
    unmapPlugin(plugin);
    PluginDesc* desc = plugin->getPluginDesc();
    if (!desc)
        return 0;
    desc->deletePlugin(plugin);
    return 1;
}

// The map is cleared only after the walk. With the counter back at 0, the next generated ID is 1.
void DefaultPluginManager::deleteAllPlugins() {
    for (auto& entry : plugins) {
        if (PluginDesc* desc = entry.second->getPluginDesc())
            desc->deletePlugin(entry.second);
    }
    plugins.clear();
    instanceCounter = 0;
}

// Visits objects in ascending order of instance ID and returns the size of the map even after an
// early stop. A callback must not delete or renumber the object it is given: that erases the entry
// the loop stands on.
int DefaultPluginManager::enumPlugins(EnumPluginCallback* callback) {
    if (callback) {
        for (auto& entry : plugins)
            if (!(*callback)(entry.second))
                break;
    }
    return int(plugins.size());
}

Plugin* DefaultPluginManager::findPlugin(uint64_t instanceID) {
    auto it = plugins.find(instanceID);
    return it == plugins.end() ? nullptr : it->second;
}

// No check for an ID already in use is made, which is why the map allows equal keys; findPlugin
// may then give any of the objects sharing it. An object not yet in the map is added.
void DefaultPluginManager::setPluginInstanceID(Plugin* plugin, uint64_t instanceID) {
    if (!plugin)
        return;
    unmapPlugin(plugin);
    plugin->setInstanceID(instanceID);
    plugins.emplace(instanceID, plugin);
}

// The saved state: bytes 0-3 the tag 256, bytes 4-11 the instance counter, little-endian.
int DefaultPluginManager::saveState(PluginStream* stream) {
    if (!stream)
        return 0;
    unsigned char tag[4];
    unsigned char counter[8];
    // Shifting makes the bytes independent of the machine's byte order: the tag becomes 0, 1, 0,
    // 0, and a counter of 258 becomes 2, 1 and six zeros.
    for (int i = 0; i < 4; ++i)
        tag[i] = static_cast<unsigned char>(stateTag >> (8 * i));
    for (int i = 0; i < 8; ++i)
        counter[i] = static_cast<unsigned char>(instanceCounter >> (8 * i));
    int written = 0;
    stream->write(tag, 4, &written);
    stream->write(counter, 8, &written);
    return 1;
}

int DefaultPluginManager::loadState(PluginStream* stream) {
    if (!stream)
        return 0;
    unsigned char tag[4];
    int got = 0;
    if (!stream->read(tag, 4, &got) || got != 4)
        return 0;
    uint32_t tagValue = 0;
    for (int i = 0; i < 4; ++i)
        tagValue |= uint32_t(tag[i]) << (8 * i);
    if (tagValue != stateTag)
        return 0;
    unsigned char counter[8];
    got = 0;
    if (!stream->read(counter, 8, &got) || got != 8)
        return 0;  // a short record changes nothing
    uint64_t value = 0;
    // The cast must come before the shift, because shifts reach 56 bits and would overflow an int.
    // Only the counter is restored; the objects in the map are untouched.
    for (int i = 0; i < 8; ++i)
        value |= uint64_t(counter[i]) << (8 * i);
    instanceCounter = value;
    return 1;
}
