quil_add_test(framework_plugin_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PluginBaseTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/CopyStringTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SampleCountTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/WarnOnceTest.cpp
  LIBS quil_framework_base
  THREADED "WarnOnce.*")

quil_add_test(framework_loop_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MultiThreadedForTest.cpp
  LIBS quil_framework_base quil
  LABELS threaded)
