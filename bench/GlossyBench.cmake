# The glossy BRDFs: eval and sampleDirection of the Blinn and Ward samplers, and samplers per
# hit from the pools (newBSDF with initBSDF, then deleteBSDF) on one and on all threads, beside
# the same work with a sampler made by new.
quil_add_benchmark(bench_glossy SOURCES GlossyBench.cpp LIBS quil quil_brdf_common)
target_compile_definitions(bench_glossy PRIVATE QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}")
# Heap allocations inside the plug-in are counted by a malloc the program exports to it.
set_target_properties(bench_glossy PROPERTIES ENABLE_EXPORTS ON)
add_dependencies(bench_glossy quil_BRDFBlinn)
