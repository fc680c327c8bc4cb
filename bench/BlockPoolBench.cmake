# Block pools of generated primitives against malloc and free.
quil_add_benchmark(bench_block_pool SOURCES BlockPoolBench.cpp LIBS quil_displaced)

# Memory pools keep allocated while threads that freed into them idle (prints, no timing).
quil_add_benchmark(bench_block_pool_held SOURCES BlockPoolHeldBench.cpp LIBS quil_displaced)
target_include_directories(bench_block_pool_held PRIVATE ${CMAKE_SOURCE_DIR}/geometry/displaced/tests)
