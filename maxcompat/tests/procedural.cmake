# The two-colour procedural maps of quil_TexMax.
quil_add_test(maxcompat_procedural_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProceduralMapTest.cpp
  LIBS quil quil_framework_base quil_single_test_support quil_maxcompat_textures)
add_dependencies(maxcompat_procedural_tests quil_TexMax quil_TexMaxFixtures descdump)
