// Lens-file fixtures written to the test's temporary folder, and checks of reader errors.
#pragma once

#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "cameras/lens/MeasuredCameraDistortion.h"

namespace lenstest {

// Writes text to a file of the temporary folder and returns its path. CTest runs each test in
// a process of its own, in parallel: one file name per process.
inline std::string writeFixture(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + "lens_" + std::to_string(getpid()) + "_" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}

inline std::string missingPath() { return ::testing::TempDir() + "lens_no_such_file_" + std::to_string(getpid()); }

// The error a holder carries, as one comparable value.
struct ErrorText {
    std::string source;
    int code;
    std::string message;

    bool operator==(const ErrorText& other) const {
        return source == other.source && code == other.code && message == other.message;
    }
};

inline ErrorText errorText(const QUtils::ErrorRecordRef& error) {
    if (error.empty())
        return {"", 0, ""};
    return {error->source, error->code, error->message};
}

inline void PrintTo(const ErrorText& e, std::ostream* os) {
    *os << "{\"" << e.source << "\", " << e.code << ", \"" << e.message << "\"}";
}

}  // namespace lenstest
