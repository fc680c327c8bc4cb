// Folder search and path names (the wildcard file search and full-path call of the original
// platform).
#pragma once

#include <string>
#include <vector>

namespace QUtils {
namespace os {

// Names (without the folder) of the regular files that match a path pattern such as
// "plugins/quil_*.so": the folder is everything up to the last '/', the rest a wildcard
// ('*', '?'). Sorted by name, so that every machine sees the same order. Empty when the
// folder cannot be read or nothing matches.
std::vector<std::string> findFiles(const std::string& pathPattern);

// Absolute form of a possibly non-existing name: relative names are taken from the current
// folder; "." and ".." components and doubled separators are folded by their text, without
// following links. A trailing '/' stays. Empty when the current folder is unknown.
std::string fullPath(const std::string& name);

}  // namespace os
}  // namespace QUtils
