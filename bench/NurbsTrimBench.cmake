# Triangulation of crossed cells of the NURBS domain: ear clipping and hole subtraction.
quil_add_benchmark(bench_nurbs_trims SOURCES ${CMAKE_CURRENT_LIST_DIR}/NurbsTrimBench.cpp LIBS quil_nurbs_core)
