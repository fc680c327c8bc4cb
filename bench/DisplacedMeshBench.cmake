# GeomDisplacedMesh from the built plug-in folder: hit set-ups per second (3D and 2D) against the
# mesh core's shadePoint, heap allocations per set-up, and expansion of a 10^5-face mesh.
quil_add_benchmark(bench_displaced_mesh SOURCES DisplacedMeshBench.cpp LIBS quil_displaced)
target_compile_definitions(bench_displaced_mesh PRIVATE
  QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}" QUIL_TEST_PLUGIN_DIR="${QUIL_TEST_PLUGIN_DIR}")
# Heap allocations inside the plug-ins are counted by a malloc the program exports to them.
set_target_properties(bench_displaced_mesh PROPERTIES ENABLE_EXPORTS ON)
add_dependencies(bench_displaced_mesh quil_GeomStaticMesh quil_GeomStaticDisplacedMesh quil_DisplacementFixtures)
