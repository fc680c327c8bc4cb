# Light bases: a test point light as a plug-in library of its own folder (so that listing it
# loads nothing else), and the tests, which also drive the same light in-process (its class compiles
# once, into quil_TestPointLight_classes).
set(QUIL_LIGHT_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/light)
quil_add_plugin(TestPointLight TEST_FIXTURE OUTPUT_DIR ${QUIL_TEST_PLUGIN_DIR}/light
  SOURCES ${QUIL_LIGHT_TEST_DIR}/TestPointLightLib.cpp
  CLASSES ${QUIL_LIGHT_TEST_DIR}/TestPointLight.cpp
  LIBS quil_framework_light)

quil_add_test(framework_light_tests
  SOURCES
    ${QUIL_LIGHT_TEST_DIR}/LightParamsTest.cpp
    ${QUIL_LIGHT_TEST_DIR}/LightFrameTest.cpp
    ${QUIL_LIGHT_TEST_DIR}/LightSamplerTest.cpp
    ${QUIL_LIGHT_TEST_DIR}/SoftShadowTest.cpp
    ${QUIL_LIGHT_TEST_DIR}/LightPluginTest.cpp
  LIBS quil_framework_light quil_TestPointLight_classes)
add_dependencies(framework_light_tests quil_TestPointLight)
if(EXISTS ${CMAKE_SOURCE_DIR}/tools/descdump/descdump.cpp)
  add_dependencies(framework_light_tests descdump)
endif()
