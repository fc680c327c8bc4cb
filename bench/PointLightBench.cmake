# Point-shaped lights: light samples per second of the omni, spot and IES lights (loaded from the
# built plug-in folder) on one and on all threads, and the IES candela lookup in its three modes.
quil_add_benchmark(bench_point_lights SOURCES PointLightBench.cpp LIBS quil quil_ies_profile)
target_compile_definitions(bench_point_lights PRIVATE QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}")
# Heap allocations inside the plug-ins are counted by a malloc the program exports to them.
set_target_properties(bench_point_lights PROPERTIES ENABLE_EXPORTS ON)
add_dependencies(bench_point_lights quil_LightOmni quil_LightSpot quil_LightIES)
