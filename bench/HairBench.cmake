# Hair segment intersections (single rays against 64-ray bundles, static and moving).
quil_add_benchmark(bench_hair SOURCES HairBench.cpp LIBS quil_hair_core quil)
