# 3D displacement: expansion into grids and micro-triangle tests, single rays and bundles.
quil_add_benchmark(bench_displacement_3d SOURCES Displacement3DBench.cpp LIBS quil_displaced)
