# Image filters of quil_AAFilters: ns per getWeight of each kernel against the box kernel in the
# same run. (The projection camera samplers' rows join this program when they are built.)
quil_add_benchmark(bench_filter_camera SOURCES FilterCameraBench.cpp LIBS quil)
target_compile_definitions(bench_filter_camera PRIVATE QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}")
add_dependencies(bench_filter_camera quil_AAFilters)
