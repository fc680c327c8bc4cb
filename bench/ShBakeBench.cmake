# The SH exporter's baking passes: occlusion rays per second on one and on all threads (the merge
# of the threads' rows included) beside the stand-in's bare ray loop over the same rays (their
# ratio), the replayed bounce against the traced one (time and hit-record memory), and heap
# allocations per ray.
quil_add_benchmark(bench_sh_bake SOURCES ShBakeBench.cpp LIBS quil_sh_export)
target_compile_definitions(bench_sh_bake PRIVATE
  QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}" QUIL_TEST_PLUGIN_DIR="${QUIL_TEST_PLUGIN_DIR}")
add_dependencies(bench_sh_bake quil_GeomStaticMesh quil_TestNode)
