/*
 * Finds files by wildcard within one folder and turns names into absolute paths, keeping no state
 * between calls. The search walks the directory, matches each name first and only then asks the
 * system for its type. Path folding works on text alone and needs the system only for the current
 * folder of a relative name.
 */
#include "platform/os/FileSystem.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace QUtils {
namespace os {

namespace {

bool isRegularFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string currentFolder() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}

}  // namespace

std::vector<std::string> findFiles(const std::string& pathPattern) {
    std::vector<std::string> names;
    const size_t split = pathPattern.rfind('/');
    // A slash at position 0 is the root itself: "/x*" searches "/", where cutting before the slash
    // would leave an empty folder name.
    const std::string folder = split == std::string::npos ? "." : pathPattern.substr(0, split == 0 ? 1 : split);
    const std::string wildcard = split == std::string::npos ? pathPattern : pathPattern.substr(split + 1);
    std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), closedir);
    if (!listing)
        return names;
    while (const dirent* entry = readdir(listing.get())) {
        if (fnmatch(wildcard.c_str(), entry->d_name, 0) != 0)
            continue;
        // The type check follows links, so a link to a regular file counts and a dangling one does
        // not.
        if (isRegularFile(folder + "/" + entry->d_name))
            names.push_back(entry->d_name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string fullPath(const std::string& name) {
    std::string path = name;
    if (path.empty() || path[0] != '/') {
        const std::string folder = currentFolder();
        if (folder.empty())
            return std::string();
        path = folder + "/" + path;
    }
    const bool trailingSeparator = path.size() > 1 && path.back() == '/';
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        // At the root there is nothing to pop and ".." is dropped: "/a/../../b" gives "/b".
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    // One slash serves both cases: "/a/../" gives "/", not "//".
    if (result.empty() || trailingSeparator)
        result += "/";
    return result;
}

}  // namespace os
}  // namespace QUtils
