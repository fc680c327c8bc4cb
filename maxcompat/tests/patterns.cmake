# The pattern textures of quil_TexMax: gradient ramp, three-colour gradient, falloff and tiles.
quil_add_test(maxcompat_pattern_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FalloffTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/GradientTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/TilesTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/PatternListingTest.cpp
  LIBS quil quil_framework_base quil_single_test_support quil_maxcompat_textures quil_framework_texture)
add_dependencies(maxcompat_pattern_tests quil_TexMax quil_TexMaxFixtures quil_TexFixtures descdump)
