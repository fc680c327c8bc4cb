# The smoothed mesh: face expansion by level (plain and displaced) and hit set-up through the
# plug-in beside the mesh core's shading of the same points.
# The plug-in classes are compiled in for their type information (the instance is looked into).
quil_add_benchmark(bench_smoothed_mesh
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SmoothedMeshBench.cpp
  LIBS quil_GeomStaticSmoothedMesh_classes quil_smoothed_core)
target_compile_definitions(bench_smoothed_mesh PRIVATE QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}")
add_dependencies(bench_smoothed_mesh quil_GeomStaticMesh quil_GeomStaticSmoothedMesh)
