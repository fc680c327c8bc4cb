# Answer check of the mesh ray queries: tree hashes and the answers of about 330,000 rays per
# generated mesh, compared with the lines recorded before a speed change
# (bench_mesh_answers bench/MeshAnswers.txt).
quil_add_benchmark(bench_mesh_answers SOURCES MeshAnswersBench.cpp LIBS quil_mesh_core)
target_include_directories(bench_mesh_answers PRIVATE ${CMAKE_SOURCE_DIR}/geometry/mesh/tests)
