# Block pools of generated primitives against malloc and free.
quil_add_benchmark(bench_block_pool SOURCES BlockPoolBench.cpp LIBS quil_displaced)
