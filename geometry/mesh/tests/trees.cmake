# Face trees, their build threads and the thread services they stand on.
quil_add_test(mesh_trees_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/trees/BuildListTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trees/SDTreeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trees/SDTreeThreadsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trees/ThreadServicesTest.cpp
  LIBS quil_mesh_core
  THREADED "SDTreeThreads.*:Event.*:SpinEnter.*:ThreadManager.*")
