# Pooled triangle tests (single rays against 64-ray bundles) and control-mesh build time.
quil_add_benchmark(bench_smoothed_triangles SOURCES SmoothedTrianglesBench.cpp LIBS quil_smoothed_core)
