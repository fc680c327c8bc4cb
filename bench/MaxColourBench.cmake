# ColorCorrect of quil_TexMax: cost per colour with every stage on against the identity defaults,
# and heap allocations per colour.
quil_add_benchmark(bench_max_colour SOURCES MaxColourBench.cpp LIBS quil)
target_compile_definitions(bench_max_colour PRIVATE QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}")
add_dependencies(bench_max_colour quil_TexMax)
