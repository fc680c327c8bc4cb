# The measured BRDF: the importance build at resolution 32 (isotropic and anisotropic), the time
# per factorisation round, and ns per sampleDirection and per eval beside a cosine-weighted
# hemisphere sample; heap allocations per sample.
quil_add_benchmark(bench_measured_brdf SOURCES MeasuredBrdfBench.cpp LIBS quil quil_sampled_core)
target_include_directories(bench_measured_brdf PRIVATE ${CMAKE_SOURCE_DIR}/materials/brdfs/sampled/tests)
