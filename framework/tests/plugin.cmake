quil_add_test(framework_plugin_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PluginBaseTest.cpp
  LIBS quil_framework_base)
