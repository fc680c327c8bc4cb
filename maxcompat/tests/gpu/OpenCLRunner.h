// A test-only OpenCL runner for the texture statements of quil_TexMax: one program per fixture,
// built from the core's kernel library, the collected functions of a source and a kernel that
// runs each request's statements in a block of its own for every shading point. Runs on the first
// OpenCL device found (PoCL's CPU device on these machines); no product library links OpenCL.
#pragma once

#include <string>
#include <vector>

#include "qutils/ShaderSource.h"
#include "qutils/Types.h"

struct GPUPoint {
    QUtils::Vector normal, point, viewDir, dPdx, dPdy, dDdx, dDdy;
};

struct GPUResult {
    std::string error;  // empty on success
    // results[request][point]: the float4 each request left in its result variable "r"
    std::vector<std::vector<QUtils::AColor>> results;
};

// Whether an OpenCL platform with a device exists; why not in *reason.
bool openCLAvailable(std::string* reason);

// Runs the requests' statements (each writes its result into a float4 "r" declared for it) at
// every point, with the functions of source, the float block of data as "mtlData" and camPos as
// the render data's camera position.
GPUResult runOnDevice(const std::vector<std::string>& requests, const QUtils::ShaderSource& source,
                      const QUtils::OCLData& data, const std::vector<GPUPoint>& points, const double camPos[3]);
