# The two-colour procedural maps of quil_TexMax.
quil_add_test(maxcompat_procedural_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProceduralMapTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SwirlNoiseTest.cpp
  LIBS quil quil_framework_base quil_single_test_support quil_maxcompat_textures quil_framework_texture)
add_dependencies(maxcompat_procedural_tests quil_TexMax quil_TexMaxFixtures quil_TexFixtures descdump)
