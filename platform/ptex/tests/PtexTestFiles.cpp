#include "PtexTestFiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace ptextest {

std::string sharedPtexPath(const std::string& name)
{
    return std::string(QUIL_SHARED_DATA_DIR) + "/ptex/" + name;
}

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string writeTemp(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quil-ptex-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

}  // namespace ptextest
