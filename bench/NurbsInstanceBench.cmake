# NURBS instances: time to the first image of trimmed bicubic patches (partitions against all
# triangles at compile time), partition expansion on 1 and 8 threads, and hit set-up with the
# UVW basis query (allocations per hit). The plug-in's classes are compiled in.
if(TARGET quil_GeomStaticNurbs)
  file(GLOB QUIL_NURBS_BENCH_PLUGIN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/geometry/nurbs/plugin/*.cpp)
  list(FILTER QUIL_NURBS_BENCH_PLUGIN_SOURCES EXCLUDE REGEX "/GeomStaticNurbsLibrary\\.cpp$")
  quil_add_benchmark(bench_nurbs_instance SOURCES NurbsInstanceBench.cpp ${QUIL_NURBS_BENCH_PLUGIN_SOURCES}
    LIBS quil_nurbs_core quil_smoothed_core quil_displaced quil_mesh_core quil)
endif()
