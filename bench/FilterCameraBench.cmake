# Image filters of quil_AAFilters: ns per getWeight of each kernel against the box kernel in the
# same run; projection camera samplers: ns per generateRay against the pinhole sampler.
quil_add_benchmark(bench_filter_camera SOURCES FilterCameraBench.cpp LIBS quil_camera_projection quil)
target_compile_definitions(bench_filter_camera PRIVATE QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}")
add_dependencies(bench_filter_camera quil_AAFilters)
