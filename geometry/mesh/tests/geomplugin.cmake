# Geometry instance and shading bases, the GeomStaticMesh plug-in and its instances.
quil_add_test(geomplugin_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/geomplugin/InstanceBaseTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/geomplugin/GeomStaticMeshTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/geomplugin/ShadingValuesTest.cpp
  LIBS quil_mesh_core)
add_dependencies(geomplugin_tests quil_GeomStaticMesh descdump)
