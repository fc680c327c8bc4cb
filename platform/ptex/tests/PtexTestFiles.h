// Paths of the shared per-face texture files and small helpers for the reader tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ptextest {

std::string sharedPtexPath(const std::string& name);
std::vector<uint8_t> readBytes(const std::string& path);
// Writes bytes to a fresh file under the test's temporary folder and returns its path.
std::string writeTemp(const std::string& name, const std::vector<uint8_t>& bytes);

}  // namespace ptextest
