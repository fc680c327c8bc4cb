# Hair segment intersections (single rays against 64-ray bundles, static and moving), and rays
# traced through the ray server's tree over hair beside Embree 3's linear curves on the same
# segments (rows only where Embree is installed).
quil_add_benchmark(bench_hair SOURCES HairBench.cpp LIBS quil_hair_core quil_rayserver quil)
find_package(embree 3 QUIET)
if(embree_FOUND)
  target_compile_definitions(bench_hair PRIVATE QUIL_BENCH_EMBREE)
  target_link_libraries(bench_hair PRIVATE embree)
endif()
