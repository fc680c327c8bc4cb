# The subdivision patch engine of the smoothed meshes.
quil_add_benchmark(bench_subdivision SOURCES ${CMAKE_CURRENT_LIST_DIR}/SubdivisionBench.cpp LIBS quil_smoothed_core)
