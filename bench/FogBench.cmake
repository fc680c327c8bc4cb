# The environment fog: shading calls per second for uniform fog and its two marches (with the
# heap allocations per call), gizmo interval queries on a 10^4-triangle mesh beside Embree 3
# collecting every hit (rows only where Embree is installed), and fade-distance queries beside
# a brute-force scan. The fog library is loaded from the built plug-in folder.
if(TARGET quil_fog)
  quil_add_benchmark(bench_fog SOURCES FogBench.cpp LIBS quil quil_fog)
  target_compile_definitions(bench_fog PRIVATE QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}")
  set_target_properties(bench_fog PROPERTIES ENABLE_EXPORTS ON)
  add_dependencies(bench_fog quil_VolumeEnvironmentFog)
  find_package(embree 3 QUIET)
  if(embree_FOUND)
    target_compile_definitions(bench_fog PRIVATE QUIL_BENCH_EMBREE)
    target_link_libraries(bench_fog PRIVATE embree)
  endif()
endif()
