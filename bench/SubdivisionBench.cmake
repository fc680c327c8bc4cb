# The subdivision patch engine of the smoothed meshes. Where the OpenSubdiv development package
# is installed, its uniform refinement and limit evaluation run beside it as a reference figure
# only; the product never links it.
quil_add_benchmark(bench_subdivision SOURCES ${CMAKE_CURRENT_LIST_DIR}/SubdivisionBench.cpp LIBS quil_smoothed_core)
find_path(QUIL_OSD_INCLUDE_DIR opensubdiv/far/primvarRefiner.h)
find_library(QUIL_OSD_CPU_LIBRARY osdCPU)
if(QUIL_OSD_INCLUDE_DIR AND QUIL_OSD_CPU_LIBRARY)
  target_compile_definitions(bench_subdivision PRIVATE QUIL_BENCH_OSD)
  target_include_directories(bench_subdivision SYSTEM PRIVATE ${QUIL_OSD_INCLUDE_DIR})
  target_link_libraries(bench_subdivision PRIVATE ${QUIL_OSD_CPU_LIBRARY})
endif()
