// Where the core tests' fixture libraries are built.
#pragma once

#include <string>

inline std::string testPlugin(const char* name) { return std::string(QUIL_TEST_PLUGIN_DIR) + "/" + name; }
