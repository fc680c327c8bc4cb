# The NURBS plug-in library: its listing and interfaces (the built library), and the surface's
# keyframes, settings, caches and trims with the trimming plug-ins (this program's own copy of
# the plug-in classes, registered with the stand-in host, for the tests that look into them).
quil_add_test(nurbs_plugin_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NurbsLibraryTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/NurbsTrimsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/NurbsKeyframeTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/NurbsSurfaceTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/NurbsInstanceTest.cpp
  LIBS quil_GeomStaticNurbs_classes quil_nurbs_core quil_smoothed_core quil_displaced quil_mesh_core quil
  THREADED "NurbsPartitions.ExpansionsOnEightThreads")
add_dependencies(nurbs_plugin_tests quil_GeomStaticNurbs descdump)
