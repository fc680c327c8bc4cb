# Spherical harmonics: basis evaluations per second for orders 0 to 7, as ratios to the closed
# forms of bands 0-2, with heap allocations per evaluation (none); .qush write and read in MB/s
# beside a raw fwrite and fread of the same bytes.
quil_add_benchmark(bench_sh SOURCES ShBench.cpp LIBS quil_sh)
