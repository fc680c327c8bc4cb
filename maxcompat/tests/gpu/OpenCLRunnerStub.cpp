// The runner of a build without OpenCL headers and library: no device, so the device tests skip.
#include "maxcompat/tests/gpu/OpenCLRunner.h"

bool openCLAvailable(std::string* reason) {
    if (reason)
        *reason = "built without OpenCL (packages ocl-icd-opencl-dev, opencl-c-headers and pocl-opencl-icd)";
    return false;
}

GPUResult runOnDevice(const std::vector<std::string>&, const QUtils::ShaderSource&, const QUtils::OCLData&,
                      const std::vector<GPUPoint>&, const double[3]) {
    return {"built without OpenCL", {}};
}
