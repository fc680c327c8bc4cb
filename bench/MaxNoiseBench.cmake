# TexNoiseMax of quil_TexMax: ns per colour by type, octave count and filtering beside the raw
# noise calls it makes, the frame-begin cost, and heap allocations per colour.
quil_add_benchmark(bench_max_noise SOURCES MaxNoiseBench.cpp LIBS quil quil_framework_texture)
target_compile_definitions(bench_max_noise PRIVATE
  QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}" QUIL_TEST_PLUGIN_DIR="${QUIL_TEST_PLUGIN_DIR}")
add_dependencies(bench_max_noise quil_TexMax quil_TexFixtures)
