# The procedural one-texture libraries per shading point, placed by UVWGenObjectBBox of
# quil_TexMax: colour on one and on all threads, cellular by density, the colour bump against
# the colour.
quil_add_benchmark(bench_single_procedural SOURCES SingleProceduralBench.cpp LIBS quil quil_framework_base)
target_compile_definitions(bench_single_procedural PRIVATE
  QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}")
add_dependencies(bench_single_procedural quil_TexCellular quil_TexNoise quil_TexWood quil_TexMarble quil_TexGranite
  quil_TexLeather quil_TexCloth quil_TexGrid quil_TexSnow quil_TexRock quil_TexMax)
