# The ramp material: its sampler's light evaluation by colour input and ramp lookups by key count.
quil_add_benchmark(bench_ramp SOURCES RampBench.cpp LIBS quil quil_ramp_core)
target_compile_definitions(bench_ramp PRIVATE QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}")
# Heap allocations inside the plug-in are counted by a malloc the program exports to it.
set_target_properties(bench_ramp PROPERTIES ENABLE_EXPORTS ON)
add_dependencies(bench_ramp quil_MtlRamp)
