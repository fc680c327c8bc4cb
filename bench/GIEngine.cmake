# The GI engine's image workers: samples per second with a constant-cost path sampler on one and
# on all threads (their scaling ratio), the time spent waiting on the accumulation lock, and heap
# allocations per sample.
quil_add_benchmark(bench_gi_engine SOURCES GIEngineBench.cpp LIBS quil_gi_engine)

# The bidirectional path sampler on the stand-in box scene beside the tests' forward path tracer:
# samples per second on one and all threads, lock waits in mode 3, allocations per sample.
quil_add_benchmark(bench_gi_path SOURCES GIPathBench.cpp LIBS quil_gi_engine)
