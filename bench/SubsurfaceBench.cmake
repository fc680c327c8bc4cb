# The subsurface material's pre-pass tree (build time and memory, lookup cost and error against
# a brute-force dipole sum) and its per-frame albedo inversion.
quil_add_benchmark(bench_subsurface SOURCES SubsurfaceBench.cpp LIBS quil quil_sss)
