# The OpenCL texts of quil_TexMax: golden texts and syntax checks with the machine's clang against
# the core's kernel library, and runs on an OpenCL device (PoCL's CPU device) against the CPU
# colours. Only this test program links OpenCL; without it the device tests skip.
find_package(OpenCL QUIET)
set(QUIL_TEXMAX_GPU_RUNNER ${CMAKE_CURRENT_LIST_DIR}/gpu/OpenCLRunnerStub.cpp)
if(OpenCL_FOUND)
  set(QUIL_TEXMAX_GPU_RUNNER ${CMAKE_CURRENT_LIST_DIR}/gpu/OpenCLRunner.cpp)
endif()
quil_add_test(maxcompat_gpu_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gpu/FalloffSourceTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/gpu/GradientSourceTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/gpu/NormalMapSourceTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/gpu/NoiseSourceTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/gpu/InstanceNameTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/gpu/DeviceTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/gpu/CombinerDeviceTest.cpp
          ${QUIL_TEXMAX_GPU_RUNNER}
  LIBS quil quil_framework_base quil_framework_texture)
if(OpenCL_FOUND)
  target_link_libraries(maxcompat_gpu_tests PRIVATE OpenCL::OpenCL)
endif()
# The device compiler's kernel cache is one folder of the checkout (ignored by git) that every build
# folder shares: the plain and the sanitized builds load the same uninstrumented OpenCL platform,
# so a kernel compiled for one serves the other. The platform keys each entry on the preprocessed
# kernel text, the build options, the device and its own compiler version, and writes an entry
# under a scratch name before renaming it into place, so concurrent test processes never read a
# half-written kernel.
target_compile_definitions(maxcompat_gpu_tests PRIVATE
  QUIL_CORE_OPENCL_DIR="${CMAKE_SOURCE_DIR}/core/opencl"
  QUIL_POCL_CACHE_DIR="${CMAKE_SOURCE_DIR}/.kernel-cache")
add_dependencies(maxcompat_gpu_tests quil_TexMax quil_TexMaxFixtures quil_TexFixtures)
