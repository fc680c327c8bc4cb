# The XSI eight-colour mixer and layered texture per shading point, by number of layers.
quil_add_benchmark(bench_xsi_mix SOURCES XsiMixBench.cpp LIBS quil)
target_compile_definitions(bench_xsi_mix PRIVATE
  QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}" QUIL_TEST_PLUGIN_DIR="${QUIL_TEST_PLUGIN_DIR}")
add_dependencies(bench_xsi_mix quil_TexXSI quil_TexFixtures)
