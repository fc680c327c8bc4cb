# The diffuse sampler: ns per eval with Lambert and with Oren-Nayar beside a plain Lambert, and
# per GI direction; heap allocations per call.
quil_add_benchmark(bench_diffuse SOURCES DiffuseBench.cpp LIBS quil quil_brdf_common)
