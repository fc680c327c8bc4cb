# Motion-blur tree, moving mesh pairs and on-demand mesh primitives.
quil_add_test(mesh_motion_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/motion/MBTreeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/motion/MovingMeshInfoTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/motion/DynamicMeshTest.cpp
  LIBS quil_mesh_core
  THREADED "MBTreeBuild.*:*MovingHits.*")
add_dependencies(mesh_motion_tests quil_GeomStaticMesh)
