# The smoothed mesh plug-in end to end: parameters and settings, instances, the whole-mesh
# primitive, smoothed faces and their surface queries, traced through the stand-in raycaster.
quil_add_test(smoothed_mesh_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SmoothedPluginTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SmoothedFaceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SmoothedMeshTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SmoothedFaceThreadsTest.cpp
    # The plug-in classes themselves (their type information), for the tests that look into
    # instances made by the loaded library.
    ${CMAKE_SOURCE_DIR}/geometry/smoothed/plugin/SmoothedMeshInstance.cpp
    ${CMAKE_SOURCE_DIR}/geometry/smoothed/plugin/GeomStaticSmoothedMesh.cpp
  LIBS quil_smoothed_core
  THREADED "SmoothedFaceThreads.*")
add_dependencies(smoothed_mesh_tests quil_GeomStaticMesh quil_DisplacementFixtures quil_GeomStaticSmoothedMesh
  descdump)
