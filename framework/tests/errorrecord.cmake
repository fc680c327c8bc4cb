# Error records that file readers return.
quil_add_test(framework_error_record_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ErrorRecordTest.cpp
  LIBS quil_framework_base)
