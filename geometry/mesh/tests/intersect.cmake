# Ray queries of a mesh, surface records and shading, rounded edges and bounds.
quil_add_test(mesh_intersect_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/intersect/MeshIntersectTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/intersect/MeshSurfaceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/intersect/RoundedNormalTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/intersect/MeshBoundsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/intersect/TraceLeafTest.cpp
  LIBS quil_mesh_core
  THREADED "MeshIntersect.TreeBuiltOnWorkersAnswersAsBuiltOnOneThread")
target_include_directories(mesh_intersect_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
