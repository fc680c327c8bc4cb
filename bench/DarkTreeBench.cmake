# The DarkTree material with the stand-in engine: ns per newBSDF, heap allocations per hit, and
# engine calls per shadow ray with and without the hit cache.
quil_add_benchmark(bench_darktree SOURCES DarkTreeBench.cpp LIBS quil dte_wrapper quil_darktree_core)
target_compile_definitions(bench_darktree PRIVATE QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}")
# Heap allocations inside the plug-in are counted by a malloc the program exports to it.
set_target_properties(bench_darktree PROPERTIES ENABLE_EXPORTS ON)
add_dependencies(bench_darktree quil_BRDFSimbiont)
