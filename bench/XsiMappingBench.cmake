# The XSI UVW generators (the map-channel generator cached against computed, the environment
# mapping types) and TexParticleShape's noise, turbulence and fractal shapes, side by side.
quil_add_benchmark(bench_xsi_mapping SOURCES XsiMappingBench.cpp LIBS quil quil_framework_texture)
target_compile_definitions(bench_xsi_mapping PRIVATE
  QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}" QUIL_TEST_PLUGIN_DIR="${QUIL_TEST_PLUGIN_DIR}")
add_dependencies(bench_xsi_mapping quil_TexXSI quil_TexFixtures)
