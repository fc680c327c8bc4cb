// Syntax check of an OpenCL program text with the machine's clang against the stand-in core's
// kernel library (the including target defines QUIL_CORE_OPENCL_DIR, core/opencl): the text is
// written to a temporary file and compiled with -Werror; the diagnostics come back.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace quiltest {

inline bool clangAvailable() { return std::system("command -v clang >/dev/null 2>&1") == 0; }

// clang's diagnostics, or "" when the program compiles. extraFlags: further warnings turned off.
inline std::string openCLSyntaxErrors(const std::string& program, const char* extraFlags) {
    char path[] = "/tmp/quil-opencl-check-XXXXXX.cl";
    const int fd = mkstemps(path, 3);
    if (fd < 0) return "no temporary file";
    close(fd);
    {
        std::ofstream out(path);
        out << program;
    }
    const std::string command = std::string("clang -x cl -cl-std=CL1.2 -fsyntax-only -Werror ") + extraFlags + " -I" +
                                QUIL_CORE_OPENCL_DIR + " " + path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string diagnostics;
    char buf[512];
    while (pipe && fgets(buf, sizeof buf, pipe)) diagnostics += buf;
    const int status = pipe ? pclose(pipe) : -1;
    std::remove(path);
    return status == 0 ? "" : (diagnostics.empty() ? "clang failed" : diagnostics);
}

}  // namespace quiltest
