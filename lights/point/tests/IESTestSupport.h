// IES profile fixtures written to the test's temporary folder, and the photometric direction
// of a type C angle pair.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "qutils/Types.h"

namespace iestest {

const float PI_F = 3.14159265f;

// Writes text to a fresh file of the temporary folder and returns its path.
inline std::string writeFile(const std::string& name, const std::string& text) {
    // CTest runs each test in a process of its own, in parallel: one file name per process.
    const std::string path = ::testing::TempDir() + "ies_" + std::to_string(getpid()) + "_" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}

// A type C profile (no tilt, one lamp of 1000 lm, candela multiplier 1, ballast factor 1).
inline std::string typeCProfile(const std::string& vertical, const std::string& horizontal, int nV, int nH,
                                const std::string& candela, int type = 1, const std::string& dims = "0 0 0") {
    return "IESNA:LM-63-2002\r\n[TEST] fixture\r\nTILT=NONE\r\n1 1000 1 " + std::to_string(nV) + " " +
           std::to_string(nH) + " " + std::to_string(type) + " 2 " + dims + "\r\n1 1 100\r\n" + vertical + "\r\n" +
           horizontal + "\r\n" + candela + "\r\n";
}

// Light-frame direction of a type C vertical angle v (0: down the -Z axis) and horizontal
// angle h (0: +X, 90: +Y), in degrees.
inline QUtils::Vector typeCDirection(double hDeg, double vDeg) {
    const double h = hDeg * M_PI / 180.0, v = vDeg * M_PI / 180.0;
    return QUtils::Vector(float(std::sin(v) * std::cos(h)), float(std::sin(v) * std::sin(h)), float(-std::cos(v)));
}

}  // namespace iestest
