# The SH renderer's shading query: queries per second on one and on all threads for band orders 3
# and 7 (colour transfer), beside a plain dot product of the same vectors (their ratio), with heap
# allocations per query (none expected).
quil_add_benchmark(bench_sh_render SOURCES ShRenderBench.cpp LIBS quil_sh_render)
target_compile_definitions(bench_sh_render PRIVATE
  QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}" QUIL_TEST_PLUGIN_DIR="${QUIL_TEST_PLUGIN_DIR}")
add_dependencies(bench_sh_render quil_SphericalHarmonics quil_GeomStaticMesh quil_TestNode quil_MayaLightDirect)
