# 2D displacement: height-field faces against the tessellated surface, and map presampling.
quil_add_benchmark(bench_displacement_2d SOURCES Displacement2DBench.cpp LIBS quil_displaced quil_mesh_core)
target_include_directories(bench_displacement_2d PRIVATE ${CMAKE_SOURCE_DIR}/geometry/mesh/tests)
