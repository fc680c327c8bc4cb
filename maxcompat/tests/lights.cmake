# The lights of quil_TexMax, driven through the stand-in core's host.
quil_add_test(maxcompat_light_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MaxLightLayerTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/MaxLightsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/MaxAmbientLightTest.cpp
  LIBS quil quil_framework_base quil_framework_light)
add_dependencies(maxcompat_light_tests quil_TexMax quil_TexMaxFixtures descdump)
