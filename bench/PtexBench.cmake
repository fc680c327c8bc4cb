# The Ptex file reader and filters: each filter's evaluations per second on one thread alone, and
# on one and on all threads with each texture's evaluations serialised by its lock (as the Ptex
# texture runs them); open time of a large file; heap allocations per evaluation.
quil_add_benchmark(bench_ptex SOURCES PtexBench.cpp
  LIBS quil_ptex quil_framework_base quil_ptex_test_files)
quil_shared_data_dir(QUIL_BENCH_SHARED_DATA)
target_compile_definitions(bench_ptex PRIVATE QUIL_SHARED_DATA_DIR="${QUIL_BENCH_SHARED_DATA}")
