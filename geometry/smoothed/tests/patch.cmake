# The subdivision patch engine, tested as plain maths on small meshes.
quil_add_test(smoothed_patch_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/PatchIndexTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PatchWeightsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PatchSurfaceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PatchScratchTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SharedRingsTest.cpp
  LIBS quil_smoothed_core)
