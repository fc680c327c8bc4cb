# Sun and sky: ns per sky colour for the three sky models, side by side as ratios to the
# Preetham sky, and the per-frame rebuild of the daylight model, with heap allocations counted.
quil_add_benchmark(bench_sunsky SOURCES SunSkyBench.cpp LIBS quil quil_sunsky_model)
