# The environment's ray server: intersectAll over triangles and boxed primitives.
quil_add_benchmark(bench_ray_server SOURCES RayServerBench.cpp LIBS quil_rayserver)
target_include_directories(bench_ray_server PRIVATE ${CMAKE_SOURCE_DIR})
