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
          ${CMAKE_CURRENT_LIST_DIR}/gpu/DeviceTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/gpu/CombinerDeviceTest.cpp
          ${QUIL_TEXMAX_GPU_RUNNER}
  LIBS quil quil_framework_base quil_framework_texture)
if(OpenCL_FOUND)
  target_link_libraries(maxcompat_gpu_tests PRIVATE OpenCL::OpenCL)
endif()
target_compile_definitions(maxcompat_gpu_tests PRIVATE
  QUIL_CORE_OPENCL_DIR="${CMAKE_SOURCE_DIR}/core/opencl"
  QUIL_POCL_CACHE_DIR="${CMAKE_BINARY_DIR}/pocl-cache")
add_dependencies(maxcompat_gpu_tests quil_TexMax quil_TexMaxFixtures quil_TexFixtures)
