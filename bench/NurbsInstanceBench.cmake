# NURBS instances: time to the first image of trimmed bicubic patches (partitions against all
# triangles at compile time), partition expansion on 1 and 8 threads, and hit set-up with the
# UVW basis query (allocations per hit). The plug-in's classes are compiled in.
if(TARGET quil_GeomStaticNurbs)
  quil_add_benchmark(bench_nurbs_instance SOURCES NurbsInstanceBench.cpp
    LIBS quil_GeomStaticNurbs_classes quil_nurbs_core quil_smoothed_core quil_displaced quil_mesh_core quil)
endif()
