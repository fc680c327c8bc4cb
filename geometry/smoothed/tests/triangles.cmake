# Pooled static and moving triangles.
quil_add_test(smoothed_triangle_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TrianglesTest.cpp
  LIBS quil_smoothed_core)
