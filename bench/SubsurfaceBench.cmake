# The subsurface material's pre-pass tree (build time and memory, lookup cost and error against
# a brute-force dipole sum), its per-frame albedo inversion, and the layered material's light
# samples and per-hit set-up through the built library.
quil_add_benchmark(bench_subsurface SOURCES SubsurfaceBench.cpp LIBS quil quil_sss)
target_compile_definitions(bench_subsurface PRIVATE QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}")
add_dependencies(bench_subsurface quil_BRDFSSS2)
