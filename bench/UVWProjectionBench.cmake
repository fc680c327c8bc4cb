# The projection UVW generator of quil_UVWGenProjection: ns per getUVWTransform of each projection
# type against planar in the same run, on one thread and on every processor; heap allocations per
# call.
quil_add_benchmark(bench_uvw_projection SOURCES UVWProjectionBench.cpp LIBS quil quil_framework_base)
target_compile_definitions(bench_uvw_projection PRIVATE QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}")
add_dependencies(bench_uvw_projection quil_UVWGenProjection)
