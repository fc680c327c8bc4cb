# Answer check of the subdivision patches: a hash of everything the patches of every face
# emit, per mesh, point type and levels, compared with the lines recorded before a speed
# change (bench_subdivision_answers bench/SubdivisionAnswers.txt).
quil_add_benchmark(bench_subdivision_answers SOURCES ${CMAKE_CURRENT_LIST_DIR}/SubdivisionAnswersBench.cpp LIBS quil_smoothed_core)
