# Area lights: the work-sharing loop beside the tree builds' runForEach on 1 to 16 threads, and
# light samples of the square test light of the area-light tests with the heap allocations per
# sample.
quil_add_benchmark(bench_area_lights SOURCES AreaLightBench.cpp LIBS quil quil_framework_base quil_mesh_core)
target_compile_definitions(bench_area_lights PRIVATE QUIL_TEST_PLUGIN_DIR="${QUIL_TEST_PLUGIN_DIR}")
set_target_properties(bench_area_lights PROPERTIES ENABLE_EXPORTS ON)
if(TARGET quil_TestAreaLight)
  add_dependencies(bench_area_lights quil_TestAreaLight)
endif()
