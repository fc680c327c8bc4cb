# Fur: hair generation, fur-face split bounds and hit set-ups, over a GeomStaticMesh quad (the
# fur classes compiled in, the mesh plug-in loaded from the build's plug-in folder).
quil_add_benchmark(bench_fur
  SOURCES FurBench.cpp
  LIBS quil_GeomHair_classes quil_hair_core quil)
target_compile_definitions(bench_fur PRIVATE QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}")
add_dependencies(bench_fur quil_GeomStaticMesh)
