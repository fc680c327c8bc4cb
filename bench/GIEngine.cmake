# The GI engine's image workers: samples per second with a constant-cost path sampler on one and
# on all threads (their scaling ratio), the time spent waiting on the accumulation lock, and heap
# allocations per sample.
quil_add_benchmark(bench_gi_engine SOURCES GIEngineBench.cpp LIBS quil_gi_engine)
