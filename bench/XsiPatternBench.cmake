# The XSI procedural patterns per shading point, and the XSI value noise against the shared
# gradient noise.
quil_add_benchmark(bench_xsi_patterns SOURCES XsiPatternBench.cpp LIBS quil quil_framework_texture quil_xsi_common)
target_compile_definitions(bench_xsi_patterns PRIVATE
  QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}" QUIL_TEST_PLUGIN_DIR="${QUIL_TEST_PLUGIN_DIR}")
add_dependencies(bench_xsi_patterns quil_TexXSI quil_TexFixtures)
