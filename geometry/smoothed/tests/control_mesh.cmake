# Control-mesh topology: edges, visibility, smooth bits, corner rings and edge counts.
quil_add_test(smoothed_control_mesh_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ControlMeshTest.cpp
  LIBS quil_smoothed_core)
