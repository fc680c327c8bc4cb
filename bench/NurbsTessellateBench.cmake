# Adaptive domain subdivision of a NURBS surface: build plus emission of every leaf.
quil_add_benchmark(bench_nurbs_tessellate SOURCES ${CMAKE_CURRENT_LIST_DIR}/NurbsTessellateBench.cpp
  LIBS quil_nurbs_core quil)
# Trims of many points and many loops through the same: long holes, plates of holes, combs.
quil_add_benchmark(bench_nurbs_trimmed_tessellate SOURCES ${CMAKE_CURRENT_LIST_DIR}/NurbsTrimmedTessellateBench.cpp
  LIBS quil_nurbs_core quil)
