# The sphere light: time and variance per sample of its cone sampling beside uniform sampling of
# the sphere's area, allocations per sample, and the tessellation of its render geometry.
quil_add_benchmark(bench_sphere_light SOURCES SphereLightBench.cpp
  LIBS quil quil_framework_base quil_area_light_common)
target_compile_definitions(bench_sphere_light PRIVATE QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}")
set_target_properties(bench_sphere_light PROPERTIES ENABLE_EXPORTS ON)
if(TARGET quil_LightSphere)
  add_dependencies(bench_sphere_light quil_LightSphere)
endif()
