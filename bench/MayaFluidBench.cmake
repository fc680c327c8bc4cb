# Maya fluids of quil_TexMaya: linear against quadratic lookups on a 128^3 voxel grid and the
# placed fluid with and without its built-in noise, side by side as ratios; heap allocations per
# sample.
quil_add_benchmark(bench_maya_fluid SOURCES MayaFluidBench.cpp LIBS quil quil_framework_base)
target_compile_definitions(bench_maya_fluid PRIVATE QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}")
add_dependencies(bench_maya_fluid quil_TexMaya)
