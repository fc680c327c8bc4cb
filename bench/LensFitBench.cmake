# The lens distortion fit that a camera with a measured profile runs at every frame begin: fit
# time for 100, 1,000 and 10,000 samples, and fit-error evaluations per second against a plain
# loop applying the polynomial to the same samples (their ratio in one run), with heap
# allocations per evaluation (expected 0).
quil_add_benchmark(bench_lens_fit SOURCES LensFitBench.cpp LIBS quil_camera_lens)
