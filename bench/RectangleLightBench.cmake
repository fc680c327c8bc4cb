# The rectangle light: time and variance per sample of its solid-angle and texture sampling
# beside uniform area sampling, allocations per sample, and the importance-table build.
quil_add_benchmark(bench_rectangle_light SOURCES RectangleLightBench.cpp
  LIBS quil quil_framework_base quil_area_light_common)
target_compile_definitions(bench_rectangle_light PRIVATE QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}")
set_target_properties(bench_rectangle_light PROPERTIES ENABLE_EXPORTS ON)
if(TARGET quil_LightRectangle)
  add_dependencies(bench_rectangle_light quil_LightRectangle)
endif()
