# TexLayeredMax of quil_TexMax by layer count, and TexBezierCurve's table path against its
# bisection, with heap allocations per evaluation.
quil_add_benchmark(bench_max_layer SOURCES MaxLayerBench.cpp LIBS quil)
target_compile_definitions(bench_max_layer PRIVATE
  QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}" QUIL_TEST_PLUGIN_DIR="${QUIL_TEST_PLUGIN_DIR}")
add_dependencies(bench_max_layer quil_TexMax quil_TexMaxFixtures)
