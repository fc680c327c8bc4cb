// The answer checks' command line: with no argument they print their answer lines (one per
// case, the case's name first); with a file of lines printed before a change they compare
// each case's line with the file's and fail on any difference or missing case.
#pragma once

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace answers {

// Returns the program's exit code; what names the cases in the summary ("meshes").
inline int printOrCompare(int argc, char** argv, const std::vector<std::string>& lines, const char* what) {
    if (argc < 2) {
        for (const std::string& line : lines) std::printf("%s\n", line.c_str());
        return 0;
    }
    std::ifstream expected(argv[1]);
    if (!expected) {
        std::printf("Cannot read %s\n", argv[1]);
        return 1;
    }
    std::map<std::string, std::string> now;
    for (const std::string& line : lines) now[line.substr(0, line.find(' '))] = line;
    int compared = 0, failed = 0;
    std::string line;
    while (std::getline(expected, line)) {
        const std::string name = line.substr(0, line.find(' '));
        if (!now.count(name)) continue;
        ++compared;
        if (now[name] != line) {
            ++failed;
            std::printf("DIFFERENT %s\n  expected %s\n  now      %s\n", name.c_str(), line.c_str(), now[name].c_str());
        }
    }
    std::printf("%d of %d %s answer as before\n", compared - failed, compared, what);
    return failed == 0 && compared == static_cast<int>(lines.size()) ? 0 : 1;
}

}  // namespace answers
