quil_add_test(framework_plugin_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PluginBaseTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/CopyStringTest.cpp
  LIBS quil_framework_base)
