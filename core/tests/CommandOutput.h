// What tests read from other programs: a command's standard output, and the dynamic symbols a
// built library defines (to check that a plug-in library exports getLibDesc and nothing else).
#pragma once

#include <cstdio>
#include <set>
#include <string>

namespace quiltest {

// The command's standard output, run through the shell; empty when it cannot be started.
inline std::string commandOutput(const std::string& command) {
    std::string text;
    FILE* out = popen(command.c_str(), "r");
    if (!out) return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
    pclose(out);
    return text;
}

// Names of the defined dynamic symbols of a shared object as nm lists them, without the
// absolute ones (version nodes, not symbols).
inline std::set<std::string> definedDynamicSymbols(const std::string& path) {
    std::set<std::string> names;
    const std::string listing = commandOutput("nm -D --defined-only '" + path + "'");
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        std::string line = listing.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t space = line.rfind(' ');
        if (space != std::string::npos && space >= 2 && line[space - 1] != 'A') names.insert(line.substr(space + 1));
    }
    return names;
}

}  // namespace quiltest
