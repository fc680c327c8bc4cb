# The ray server's triangle trees: builds and closest-hit rays beside the mesh face tree on the
# same triangles.
quil_add_benchmark(bench_rayserver_trees SOURCES RayServerTreeBench.cpp LIBS quil_rayserver quil_mesh_core)
target_include_directories(bench_rayserver_trees PRIVATE ${CMAKE_SOURCE_DIR}/geometry/mesh/tests)
