# The smoothed mesh plug-in end to end: parameters and settings, instances, the whole-mesh
# primitive, smoothed faces and their surface queries, traced through the stand-in raycaster.
quil_add_displaced_plugin_test(smoothed_mesh_tests
  PLUGIN GeomStaticSmoothedMesh
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SmoothedPluginTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SmoothedFaceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SmoothedMeshTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SmoothedFaceThreadsTest.cpp
  LIBS quil_smoothed_core
  THREADED "SmoothedFaceThreads.*")
