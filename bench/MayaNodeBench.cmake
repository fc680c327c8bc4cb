# The Maya utility nodes of quil_TexMaya: a chain of 8 nodes against one node (ns per node), the
# set-range node's 64-corner range per call, and heap allocations per sample.
quil_add_benchmark(bench_maya_nodes SOURCES MayaNodeBench.cpp LIBS quil)
target_compile_definitions(bench_maya_nodes PRIVATE QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}")
add_dependencies(bench_maya_nodes quil_TexMaya)
