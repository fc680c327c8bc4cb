# quil_TexMax lights: attenuation and soft-shadow samples per second of the omni, spot and
# direct lights (box and sphere shadows) on one thread and on all, with heap allocations.
quil_add_benchmark(bench_max_lights SOURCES MaxLightBench.cpp LIBS quil)
target_compile_definitions(bench_max_lights PRIVATE QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}")
# Heap allocations inside the plug-ins are counted by a malloc the program exports to them.
set_target_properties(bench_max_lights PROPERTIES ENABLE_EXPORTS ON)
add_dependencies(bench_max_lights quil_TexMax)
