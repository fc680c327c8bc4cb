# Vertex welding on degenerate inputs (flat grids, coincident vertices) and random ones.
quil_add_benchmark(bench_mesh_weld SOURCES MeshWeldBench.cpp LIBS quil_mesh_core)
