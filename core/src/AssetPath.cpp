/*
 * Looks for a file that can be opened under the asset name in the caller's buffer, answering 1
 * when found and 0 otherwise. The name is tried as given first, then in the colon-separated
 * folders of QUIL_ASSET_PATH, where a hit overwrites the buffer.
 */
#include "qutils/AssetPath.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace QUtils {

namespace {

bool opens(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

bool tryFolder(const std::string& folder, const std::string& name, char* buffer, int size) {
    const std::string candidate = folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
    // The terminator must fit too: with size 16, a 15-character path passes and a 16-character one
    // is passed over, leaving the buffer unchanged.
    if (candidate.size() + 1 > size_t(size) || !opens(candidate))
        return false;
    std::memcpy(buffer, candidate.c_str(), candidate.size() + 1);
    return true;
}

}  // namespace

int checkAssetPath(char* buffer, int size, ProgressCallback*) {
    if (!buffer || size <= 0 || !std::memchr(buffer, 0, size_t(size)) || !buffer[0])
        return 0;
    const std::string name(buffer);
    if (opens(name))
        return 1;
    const char* searchPath = std::getenv("QUIL_ASSET_PATH");
    if (!searchPath)
        return 0;
    const size_t slash = name.find_last_of('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::string folders(searchPath);
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        // For "maps/a.png" and folder "/lib", "/lib/maps/a.png" is tried before "/lib/a.png".
        if (!folder.empty() && (tryFolder(folder, name, buffer, size) || tryFolder(folder, base, buffer, size)))
            return 1;
        start = end + 1;
    }
    return 0;
}

}  // namespace QUtils
