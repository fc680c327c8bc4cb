/*
 * Builds one OpenCL program from a set of texture statements, runs it once per shading point on
 * the first device found, and copies the float4 results back to the host. The generated kernel
 * text, the host structs and the argument list describe one interface, so a change to any of them
 * has to be carried through the others. Handles are gathered in a local owner as they are created,
 * which lets each failing step return early with an error text and no results. On success the flat
 * output array is split into one list per request.
 */
#include "maxcompat/tests/gpu/OpenCLRunner.h"

// Has to come before cl.h, which reads it to choose the declared API level; 1.2 also matches the
// -cl-std option given to the kernel build.
#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>

#include <cstdlib>

using namespace QUtils;

namespace {

// The device library's compiler cache: the checkout's kernel cache, shared by its build folders.
void useSharedKernelCache() { setenv("POCL_CACHE_DIR", QUIL_POCL_CACHE_DIR, 1); }

// Looks only at the first platform and takes its first device of whatever type; a device on a
// second platform is not tried. The cache directory is set ahead of the first OpenCL call so that
// it is in the environment when the device library starts up.
bool firstDevice(cl_platform_id& platform, cl_device_id& device, std::string* reason) {
    useSharedKernelCache();
    cl_uint platforms = 0;
    if (clGetPlatformIDs(1, &platform, &platforms) != CL_SUCCESS || platforms == 0) {
        if (reason) *reason = "no OpenCL platform";
        return false;
    }
    cl_uint devices = 0;
    if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, &devices) != CL_SUCCESS || devices == 0) {
        if (reason) *reason = "no OpenCL device";
        return false;
    }
    return true;
}

// The parameter names of run are what the request statements refer to, together with rayState,
// which points at the work item's own entry.
std::string programText(const std::vector<std::string>& requests, const ShaderSource& source) {
    std::string text = "#include \"noise.cl\"\n#include \"kernel_scope.cl\"\n";
    for (int i = 0; i < source.getNumFunctions(); ++i) text += source.getFunctionBody(i);
    text += "__kernel void run(__global float* mtlData, __global RayState* rays, __global RenderData* renderData, "
            "__global float4* out, int count) {\n"
            "  const int id = get_global_id(0);\n"
            "  __global RayState* rayState = rays + id;\n";
    // The braces give each request a fresh zeroed r and keep its local names from clashing with
    // the next request's. Results lie request by request: with 3 points, request 1 at point 2
    // writes out[1 * 3 + 2], element 5.
    for (size_t i = 0; i < requests.size(); ++i)
        text += "  {\n  float4 r = (float4)(0.0f, 0.0f, 0.0f, 0.0f);\n" + requests[i] + "  out[" + std::to_string(i) +
                " * count + id] = r;\n  }\n";
    return text + "}\n";
}

cl_float4 toFloat4(const Vector& v) { return cl_float4{{v.x, v.y, v.z, 0.0f}}; }

// kernel_scope.cl's RayState and RenderData; texture statements read only the first fields, the
// rest stay zero.
struct HostRayState {
    // Order and types must match the kernel's struct, because the buffer is copied as raw bytes
    // and rays + id steps by the struct size. The 13 float4 fields take 208 bytes, the two scalars
    // 8 more, and 16-byte alignment rounds 216 up to 224.
    cl_float4 rayHitNormal, rayHitPoint, rayViewDir, dPdx, dPdy, dDdx, dDdy;
    cl_float4 rayHitGeomNormal, rayHitEdge1, rayMultResult, rayMiscParams2, rayMiscParams3;
    cl_float4 rayCounters;
    cl_float rayPathChooser;
    cl_int rayFlags;
};
struct HostRenderData {
    // Three plain floats rather than a cl_float3, which would occupy 16 bytes and shift the
    // integers after it.
    cl_float camPos[3];
    cl_int linearWorkflow, numBounces, numGIBounces;
};

// Releases what was made, whatever path returns.
struct Objects {
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    cl_program program = nullptr;
    cl_kernel kernel = nullptr;
    std::vector<cl_mem> buffers;
    // Handles still null are skipped, so this works after a setup that stopped at any step; the
    // context goes last because the others were created in it.
    ~Objects() {
        for (cl_mem b : buffers) clReleaseMemObject(b);
        if (kernel) clReleaseKernel(kernel);
        if (program) clReleaseProgram(program);
        if (queue) clReleaseCommandQueue(queue);
        if (context) clReleaseContext(context);
    }
    // Records only buffers that were really created, and returns null on failure so that the
    // caller can test all of them in one place.
    cl_mem buffer(cl_mem_flags flags, size_t size, void* host) {
        cl_int err = CL_SUCCESS;
        cl_mem b = clCreateBuffer(context, flags, size, host, &err);
        if (err == CL_SUCCESS) buffers.push_back(b);
        return err == CL_SUCCESS ? b : nullptr;
    }
};

}  // namespace

bool openCLAvailable(std::string* reason) {
    cl_platform_id platform;
    cl_device_id device;
    return firstDevice(platform, device, reason);
}

GPUResult runOnDevice(const std::vector<std::string>& requests, const ShaderSource& source, const OCLData& data,
                      const std::vector<GPUPoint>& points, const double camPos[3]) {
    GPUResult result;
    cl_platform_id platform;
    cl_device_id device;
    // The reason text is written straight into the result's error, which is how the caller sees
    // that no device was found.
    if (!firstDevice(platform, device, &result.error)) return result;
    Objects o;
    cl_int err = CL_SUCCESS;
    o.context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &err);
    if (err != CL_SUCCESS) return {"clCreateContext failed", {}};
    o.queue = clCreateCommandQueue(o.context, device, 0, &err);
    if (err != CL_SUCCESS) return {"clCreateCommandQueue failed", {}};
    const std::string text = programText(requests, source);
    const char* texts[] = {text.c_str()};
    o.program = clCreateProgramWithSource(o.context, 1, texts, nullptr, &err);
    // The include directory is where the two #include lines at the top of the generated text are
    // looked up.
    const std::string options = std::string("-cl-std=CL1.2 -I ") + QUIL_CORE_OPENCL_DIR;
    if (err != CL_SUCCESS || clBuildProgram(o.program, 1, &device, options.c_str(), nullptr, nullptr) != CL_SUCCESS) {
        // The first query yields only the log's length, the second fills the string. The generated
        // program is appended so that positions named in the log can be looked up.
        size_t size = 0;
        clGetProgramBuildInfo(o.program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
        std::string log(size, '\0');
        clGetProgramBuildInfo(o.program, device, CL_PROGRAM_BUILD_LOG, size, &log[0], nullptr);
        return {"build failed:\n" + log + "\n" + text, {}};
    }
    o.kernel = clCreateKernel(o.program, "run", &err);
    if (err != CL_SUCCESS) return {"clCreateKernel failed", {}};

    std::vector<float> floats = data.getFloats();
    // OpenCL rejects a buffer of size zero, so a source without floats still gets one unused
    // element.
    if (floats.empty()) floats.push_back(0.0f);
    std::vector<HostRayState> rays;
    for (const GPUPoint& p : points) {
        // The braces zero the fields that are not assigned below.
        HostRayState ray{};
        ray.rayHitNormal = toFloat4(p.normal);
        ray.rayHitPoint = toFloat4(p.point);
        ray.rayViewDir = toFloat4(p.viewDir);
        ray.dPdx = toFloat4(p.dPdx);
        ray.dPdy = toFloat4(p.dPdy);
        ray.dDdx = toFloat4(p.dDdx);
        ray.dDdy = toFloat4(p.dDdy);
        rays.push_back(ray);
    }
    HostRenderData render = {{float(camPos[0]), float(camPos[1]), float(camPos[2])}, 0, 0, 0};
    const cl_int count = cl_int(points.size());
    std::vector<cl_float4> out(requests.size() * points.size());
    cl_mem mtl = o.buffer(CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, floats.size() * sizeof(float), floats.data());
    cl_mem rayBuffer = o.buffer(CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, rays.size() * sizeof(HostRayState), rays.data());
    cl_mem renderBuffer = o.buffer(CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, sizeof render, &render);
    cl_mem outBuffer = o.buffer(CL_MEM_WRITE_ONLY, out.size() * sizeof(cl_float4), nullptr);
    if (!mtl || !rayBuffer || !renderBuffer || !outBuffer || points.empty()) return {"buffers failed", {}};
    // Indices follow the parameter order of run in programText.
    clSetKernelArg(o.kernel, 0, sizeof(cl_mem), &mtl);
    clSetKernelArg(o.kernel, 1, sizeof(cl_mem), &rayBuffer);
    clSetKernelArg(o.kernel, 2, sizeof(cl_mem), &renderBuffer);
    clSetKernelArg(o.kernel, 3, sizeof(cl_mem), &outBuffer);
    clSetKernelArg(o.kernel, 4, sizeof(cl_int), &count);
    // One work item per point, so get_global_id(0) is the index into both points and rays.
    const size_t global = points.size();
    // The queue was created without out-of-order execution, so the read starts after the kernel
    // has finished; CL_TRUE then blocks until out is filled.
    if (clEnqueueNDRangeKernel(o.queue, o.kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr) != CL_SUCCESS ||
        clEnqueueReadBuffer(o.queue, outBuffer, CL_TRUE, 0, out.size() * sizeof(cl_float4), out.data(), 0, nullptr,
                            nullptr) != CL_SUCCESS)
        return {"kernel run failed", {}};
    result.results.resize(requests.size());
    for (size_t r = 0; r < requests.size(); ++r)
        for (size_t i = 0; i < points.size(); ++i) {
            // Same layout as the kernel's out index, with points.size() in the place of count.
            const cl_float4& v = out[r * points.size() + i];
            result.results[r].push_back(AColor(v.s[0], v.s[1], v.s[2], v.s[3]));
        }
    return result;
}

// The OpenCL platform libraries keep compiler state for the life of the process; the leak
// checker of sanitizer builds is told so.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libpocl\nleak:libOpenCL\nleak:libLLVM\nleak:libclang\n";
}
