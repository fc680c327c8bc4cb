# The ray server's static triangle tree and the mesh face tree on a triangle fan.
quil_add_benchmark(bench_rayserver_fan SOURCES RayServerFanBench.cpp LIBS quil_rayserver quil_mesh_core)
target_include_directories(bench_rayserver_fan PRIVATE ${CMAKE_SOURCE_DIR}/geometry/mesh/tests)
