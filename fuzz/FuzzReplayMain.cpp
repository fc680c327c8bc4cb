// Runs a libFuzzer entry point without libFuzzer, for builds that have no clang: over the files
// named on the command line, or over generated inputs.
//
//   <program> <count> [first]   inputs first .. first+count-1, each 96 bytes made from its index
//   <program> -v <count> [first]  the same, with each input's time
//   <program> @<list>             the generated inputs whose indices the list file holds, one a
//                                line ('#' starts a comment)
//   <program> <file>...          each file's bytes
//
// An input's bytes depend on its index alone, so one that fails runs again by itself with
// count 1 and its index.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

uint64_t splitMix(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::vector<uint8_t> generated(uint64_t index) {
    std::vector<uint8_t> bytes(96);
    uint64_t state = index;
    for (size_t i = 0; i < bytes.size(); i += 8) {
        const uint64_t word = splitMix(state);
        std::memcpy(&bytes[i], &word, 8);
    }
    return bytes;
}

// The indices of a list file; false when it cannot be read or a line holds anything else.
bool readIndices(const char* path, std::vector<uint64_t>& indices) {
    std::ifstream file(path);
    if (!file) return false;
    std::string line;
    while (std::getline(file, line)) {
        line = line.substr(0, line.find('#'));
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos) continue;
        const size_t end = line.find_last_not_of(" \t\r");
        const std::string word = line.substr(start, end - start + 1);
        if (word.find_first_not_of("0123456789") != std::string::npos || word.size() > 19) return false;
        indices.push_back(std::strtoull(word.c_str(), nullptr, 10));
    }
    return true;
}

void runGenerated(uint64_t index, bool verbose) {
    const std::vector<uint8_t> bytes = generated(index);
    const auto start = std::chrono::steady_clock::now();
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (verbose) std::fprintf(stderr, "input %llu: %.1f ms\n", (unsigned long long)index, took.count());
}

bool isCount(const char* text) {
    char* end = nullptr;
    std::strtoull(text, &end, 10);
    return *text && end && !*end;
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    const bool verbose = argc > 1 && std::strcmp(argv[1], "-v") == 0;
    if (verbose) ++arg;
    if (arg < argc && isCount(argv[arg])) {
        const uint64_t count = std::strtoull(argv[arg], nullptr, 10);
        const uint64_t first = arg + 1 < argc ? std::strtoull(argv[arg + 1], nullptr, 10) : 0;
        for (uint64_t i = first; i < first + count; ++i) runGenerated(i, verbose);
        std::printf("%llu generated inputs from %llu: done\n", (unsigned long long)count, (unsigned long long)first);
        return 0;
    }
    if (arg < argc && argv[arg][0] == '@') {
        std::vector<uint64_t> indices;
        if (!readIndices(argv[arg] + 1, indices)) {
            std::fprintf(stderr, "cannot read the input indices of %s\n", argv[arg] + 1);
            return 2;
        }
        for (uint64_t index : indices) runGenerated(index, verbose);
        std::printf("%zu listed inputs: done\n", indices.size());
        return 0;
    }
    for (; arg < argc; ++arg) {
        std::ifstream file(argv[arg], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "cannot read %s\n", argv[arg]);
            return 2;
        }
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (verbose) std::fprintf(stderr, "input %s\n", argv[arg]);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    return 0;
}
