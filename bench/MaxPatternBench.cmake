# The pattern textures of quil_TexMax: gradient ramp lookups by key count and shape, tiles colour
# and bump by cell count with the hole-table layouts side by side, tiles frame begin, and heap
# allocations per sample.
quil_add_benchmark(bench_max_pattern SOURCES MaxPatternBench.cpp LIBS quil quil_maxcompat_textures)
target_compile_definitions(bench_max_pattern PRIVATE
  QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}" QUIL_TEST_PLUGIN_DIR="${QUIL_TEST_PLUGIN_DIR}")
add_dependencies(bench_max_pattern quil_TexMax quil_TexFixtures)
