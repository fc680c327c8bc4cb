# NURBS surface evaluation beside a basis-function sum, and the middle split of control nets.
quil_add_benchmark(bench_nurbs_eval SOURCES ${CMAKE_CURRENT_LIST_DIR}/NurbsEvalBench.cpp LIBS quil_nurbs_core)
