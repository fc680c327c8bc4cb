# Mesh data model: set-up from parameters, queries, normals, map channels and the UV tree.
quil_add_test(meshdata_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/MeshSetupTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MeshWeldTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MeshQueryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MeshNormalsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MapChannelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UVTreeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MeshCoreParamsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MeshConcurrencyTest.cpp
  LIBS quil_mesh_core
  THREADED "MeshConcurrency.*")
