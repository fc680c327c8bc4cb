# Compositing textures per shading point: remap curves by key count, layered by layer count.
quil_add_benchmark(bench_single_composite SOURCES SingleCompositeBench.cpp LIBS quil quil_framework_base)
target_compile_definitions(bench_single_composite PRIVATE
  QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}" QUIL_TEST_PLUGIN_DIR="${QUIL_TEST_PLUGIN_DIR}")
add_dependencies(bench_single_composite quil_TexRemap quil_TexLayered quil_TexFixtures)
