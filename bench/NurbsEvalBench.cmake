# NURBS surface evaluation beside a basis-function sum, and the middle split of control nets
# (the core library for the keyframe reading that shares quil_nurbs_core's batches).
quil_add_benchmark(bench_nurbs_eval SOURCES ${CMAKE_CURRENT_LIST_DIR}/NurbsEvalBench.cpp LIBS quil_nurbs_core quil)
