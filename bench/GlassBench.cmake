# The glass BRDFs: clear and frosted samplers per hit from the pools (newBSDF with initBSDF,
# then deleteBSDF) on one and on all threads, and frosted refraction samples per second with and
# without dispersion.
quil_add_benchmark(bench_glass SOURCES GlassBench.cpp LIBS quil quil_brdf_common)
target_compile_definitions(bench_glass PRIVATE QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}")
# Heap allocations inside the plug-in are counted by a malloc the program exports to it.
set_target_properties(bench_glass PROPERTIES ENABLE_EXPORTS ON)
add_dependencies(bench_glass quil_BRDFGlass)
