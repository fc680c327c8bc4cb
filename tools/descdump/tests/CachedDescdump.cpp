// descdump for the sanitized test runs. A sanitized process start that loads every plug-in
// library costs seconds, and the tests ask for one plug-in's parameters at a time, some hundred
// times. So the first request for the product plug-in folder loads that folder once, in this
// sanitized process, and writes every plug-in's listing, exactly as descdump prints it, to a
// cache keyed on the folder's libraries (names, sizes, times); later requests read their listing
// from there. Anything else (other folders, options, QUIL_PLUGINS_x86, unknown names) runs the
// real descdump.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/os/FileSystem.h"
#include "tools/descdump/DefaultPluginManager.h"
#include "tools/descdump/InfoHost.h"

namespace {

const char kSectionMark = '\x01';

[[noreturn]] void runRealDescdump(char** argv) {
    execv(QUIL_REAL_DESCDUMP, argv);
    std::perror(QUIL_REAL_DESCDUMP);
    std::exit(1);
}

// Names the folder's libraries by what changes when one is built again.
std::string cacheFileFor(const std::string& folder) {
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](const std::string& text) {
        for (unsigned char c : text) {
            hash ^= c;
            hash *= 1099511628211ull;
        }
    };
    mix(folder);
    for (const std::string& name : QUtils::os::findFiles(folder + "/quil_*.so")) {
        struct stat info;
        if (stat((folder + "/" + name).c_str(), &info) != 0)
            continue;
        mix(name + ":" + std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
            std::to_string(info.st_mtim.tv_nsec) + ";");
    }
    char name[64];
    std::snprintf(name, sizeof name, "/listings-%016llx.txt", static_cast<unsigned long long>(hash));
    return QUIL_LISTING_CACHE_DIR + std::string(name);
}

// Prints each plug-in's listing after a line of the section mark and its name; a name met a
// second time is left out, as descdump finds the first descriptor of a name.
struct PrintEvery : EnumPluginDescCallback {
    int operator()(PluginDesc* desc) override {
        const char* name = desc->getName();
        if (!name || !seen.emplace(name, 1).second)
            return 1;
        std::printf("%c%s\n", kSectionMark, name);
        InfoHost host(InfoHost::NO_FILTER, InfoHost::NO_FILTER, InfoHost::PRINT_PARAMETERS | InfoHost::PRINT_HEADER);
        desc->registerPlugin(&host);
        desc->unregisterPlugin(&host);
        return 1;
    }
    std::map<std::string, int> seen;
};

// Loads the folder's libraries and writes every listing to the cache file, through a scratch
// file renamed into place. The listings go to standard output, so it is pointed at the file
// meanwhile. False when no library loads.
bool writeCache(const std::string& folder, const std::string& cacheFile) {
    const std::string scratch = cacheFile + "." + std::to_string(getpid());
    FILE* file = std::fopen(scratch.c_str(), "w");
    if (!file)
        return false;
    DefaultPluginManager* manager = new DefaultPluginManager;
    manager->loadPlugins(folder.c_str(), "/quil_*.so", nullptr, nullptr);
    const bool loaded = manager->enumLibraries(nullptr) >= 2;
    if (loaded) {
        std::fflush(stdout);
        const int savedOut = dup(1);
        dup2(fileno(file), 1);
        PrintEvery every;
        manager->enumPluginDescs(&every);
        std::fflush(stdout);
        dup2(savedOut, 1);
        close(savedOut);
        manager->unloadAll(nullptr);
    }
    manager->release();
    std::fclose(file);
    if (!loaded || std::rename(scratch.c_str(), cacheFile.c_str()) != 0) {
        std::remove(scratch.c_str());
        return false;
    }
    return true;
}

// The cached listing of the plug-in, or false when the cache has none.
bool cachedListing(const std::string& cacheFile, const std::string& plugin, std::string& listing) {
    std::ifstream in(cacheFile, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    const size_t mark = text.find(kSectionMark + plugin + "\n");
    if (mark == std::string::npos)
        return false;
    const size_t start = mark + plugin.size() + 2;
    const size_t end = text.find(kSectionMark, start);
    listing = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool plainRequest = argc == 4 && std::strcmp(argv[1], "-plugindir") == 0 &&
                              std::strcmp(argv[2], QUIL_PLUGIN_DIR) == 0 && argv[3][0] != '-' &&
                              !std::getenv("QUIL_PLUGINS_x86");
    if (!plainRequest)
        runRealDescdump(argv);
    const std::string folder = argv[2], cacheFile = cacheFileFor(folder);
    mkdir(QUIL_LISTING_CACHE_DIR, 0755);
    struct stat info;
    if (stat(cacheFile.c_str(), &info) != 0) {
        // One writer per build folder; the others wait and read what it wrote. The lock is not
        // handed to the real descdump when this process becomes it.
        const int lock = open(QUIL_LISTING_CACHE_DIR "/lock", O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        if (lock >= 0)
            flock(lock, LOCK_EX);
        if (stat(cacheFile.c_str(), &info) != 0 && !writeCache(folder, cacheFile))
            runRealDescdump(argv);
        if (lock >= 0)
            close(lock);
    }
    std::string listing;
    if (!cachedListing(cacheFile, argv[3], listing))
        runRealDescdump(argv);
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    return 0;
}
