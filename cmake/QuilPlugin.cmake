# quil_add_plugin(<Name> SOURCES ... [CLASSES ...] [LIBS ...] [TEST_FIXTURE])
# Declares the plug-in library quil_<Name>.so: a MODULE with no "lib" prefix that links the
# stand-in core, has the framework compiled in and exports getLibDesc only, and is installed.
# TEST_FIXTURE libraries go to build/test-plugins so that they never mix with the product and
# are never installed.
# CLASSES are the plug-in's classes that its tests and benchmarks also link: they compile once,
# into the object library quil_<Name>_classes (position-independent, with the plug-in's flags and
# LIBS as its usage requirements), whose objects the plug-in takes in whole. A test program links
# that target to hold its own copy of the classes, for their type information.
set(QUIL_PLUGIN_MAP ${CMAKE_CURRENT_LIST_DIR}/plugin.map)

function(quil_add_plugin name)
  cmake_parse_arguments(P "TEST_FIXTURE;NO_CORE" "OUTPUT_DIR" "SOURCES;CLASSES;LIBS" ${ARGN})
  set(target quil_${name})
  set(core quil)
  if(P_NO_CORE)
    set(core "")
  endif()
  set(classObjects "")
  if(P_CLASSES)
    add_library(${target}_classes OBJECT ${P_CLASSES})
    target_link_libraries(${target}_classes PUBLIC ${P_LIBS} ${core} quil_framework_base)
    set(classObjects $<TARGET_OBJECTS:${target}_classes>)
  endif()
  add_library(${target} MODULE ${P_SOURCES} ${classObjects})
  set(out ${QUIL_PLUGIN_DIR})
  if(P_TEST_FIXTURE)
    set(out ${QUIL_TEST_PLUGIN_DIR})
  endif()
  if(P_OUTPUT_DIR)
    set(out ${P_OUTPUT_DIR})
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${target}
    LIBRARY_OUTPUT_DIRECTORY ${out})
  target_link_libraries(${target} PRIVATE ${P_LIBS} ${core} quil_framework_base)
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${QUIL_PLUGIN_MAP} -Wl,--no-undefined)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${QUIL_PLUGIN_MAP})
  if(NOT P_TEST_FIXTURE AND NOT P_OUTPUT_DIR)
    quil_install_plugin(${target})
  endif()
endfunction()

# Product plug-in libraries install to <libdir>/quil/plugins, the folder a renderer's plug-in
# path names; they find libquil.so two folders up, so an installed tree can move as a whole.
set(QUIL_INSTALL_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/quil/plugins)
function(quil_install_plugin target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/../..")
  install(TARGETS ${target} LIBRARY DESTINATION ${QUIL_INSTALL_PLUGIN_DIR})
endfunction()

# quil_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [THREADED <gtest filter>]): a GoogleTest
# program registered with CTest; every test of it gets the LABELS. Tests that run several threads
# carry the label "threaded": either all of the program's (LABELS threaded) or those a THREADED
# GoogleTest filter selects ("Suite.*:Other.OneTest"). A program with threaded tests joins
# quil_threaded_tests, the target the thread-sanitizer run builds.
#
# By default CTest sees each GoogleTest case as a test of its own, run in a process of its own.
# QUIL_TEST_PER_PROGRAM=ON registers each program once instead (its threaded cases, if a filter
# picks them, as a second test "<name>.threaded"): the same cases run, in one process per
# program, which saves a process start and a plug-in load per case where those are dear (the
# sanitizer builds).
option(QUIL_TEST_PER_PROGRAM "Register each test program as one CTest test" OFF)
if(NOT TARGET quil_threaded_tests)
  add_custom_target(quil_threaded_tests)
endif()

# GoogleTest's header and the core's plug-in and shading interfaces are most of what a test file
# parses: quil_test_pch precompiles them once and every test program reuses that (same flags
# everywhere, so the header stays valid). The libraries compile without it, so each header is
# still checked to stand on its own.
set(QUIL_TEST_PCH_HEADERS
  <gtest/gtest.h>
  <qutils/QuilContext.h>
  <qutils/QuilRenderer.h>
  <qutils/SceneHost.h>
  <qutils/TextureInterfaces.h>
  <framework/plugin/QuilPlugin.h>)
# A test file's compile is mostly generating code for its assertions, while its run is mostly spent
# in the libraries and plug-ins it checks, which keep their own optimisation. So a test program's
# own code compiles unoptimised in every build: about 30 % less compile time than -O1 for about
# a quarter more test run time, most of the test stage's cost being the compile (and in the
# sanitized builds half the time of -O1 with the checks; unoptimised, none of them is elided).
set(QUIL_TEST_COMPILE_OPTIONS -O0)
if(NOT TARGET quil_test_pch)
  file(WRITE ${CMAKE_BINARY_DIR}/quil_test_pch.cpp "int main() { return 0; }\n")
  add_executable(quil_test_pch EXCLUDE_FROM_ALL ${CMAKE_BINARY_DIR}/quil_test_pch.cpp)
  target_link_libraries(quil_test_pch PRIVATE GTest::gtest)
  target_compile_options(quil_test_pch PRIVATE ${QUIL_TEST_COMPILE_OPTIONS})
  target_precompile_headers(quil_test_pch PRIVATE ${QUIL_TEST_PCH_HEADERS})
endif()

# Where the tests find descdump: the build's own, or in the sanitized builds the front end that
# serves the product plug-ins' listings from one load of them (tools/descdump/CMakeLists.txt).
set(QUIL_TEST_DESCDUMP_DIR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
if(QUIL_SANITIZE)
  set(QUIL_TEST_DESCDUMP_DIR ${CMAKE_BINARY_DIR}/listing-bin)
endif()

function(quil_add_test name)
  cmake_parse_arguments(T "" "THREADED" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${QUIL_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${name} REUSE_FROM quil_test_pch)
  target_compile_definitions(${name} PRIVATE
    QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}"
    QUIL_TEST_PLUGIN_DIR="${QUIL_TEST_PLUGIN_DIR}"
    QUIL_BIN_DIR="${QUIL_TEST_DESCDUMP_DIR}")
  set(threadedLabels ${T_LABELS})
  list(APPEND threadedLabels threaded)
  if(QUIL_TEST_PER_PROGRAM)
    quil_register_test_program(${name} "${T_THREADED}" "${T_LABELS}" "${threadedLabels}")
  else()
    quil_discover_test_cases(${name} "${T_THREADED}" "${T_LABELS}" "${threadedLabels}")
  endif()
  if(T_THREADED OR "threaded" IN_LIST T_LABELS)
    add_dependencies(quil_threaded_tests ${name})
  endif()
endfunction()

# One CTest test per GoogleTest case.
function(quil_discover_test_cases name threadedFilter labels threadedLabels)
  set(labelled "")
  if(labels)
    set(labelled PROPERTIES LABELS "${labels}")
  endif()
  if(threadedFilter)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${threadedFilter}" ${labelled})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${threadedFilter}"
      PROPERTIES LABELS "${threadedLabels}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${labelled})
  endif()
endfunction()

# One CTest test per program, or two when a filter picks its threaded cases.
function(quil_register_test_program name threadedFilter labels threadedLabels)
  if(threadedFilter)
    add_test(NAME ${name} COMMAND ${name} --gtest_filter=-${threadedFilter})
    add_test(NAME ${name}.threaded COMMAND ${name} --gtest_filter=${threadedFilter})
    set_tests_properties(${name}.threaded PROPERTIES LABELS "${threadedLabels}")
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(labels)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  endif()
endfunction()

# quil_shared_data_dir(<var>): the folder of test data written by others, beside the project
# root; a git worktree finds it beside the main checkout.
function(quil_shared_data_dir var)
  set(dir ${CMAKE_SOURCE_DIR}/../shared/data)
  if(NOT EXISTS ${dir})
    execute_process(COMMAND git rev-parse --path-format=absolute --git-common-dir
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE common_git_dir
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(common_git_dir)
      get_filename_component(dir ${common_git_dir}/../../shared/data ABSOLUTE)
    endif()
  endif()
  set(${var} ${dir} PARENT_SCOPE)
endfunction()

# quil_add_subfolders(): adds every direct subfolder that has a CMakeLists.txt, in name order, so
# a folder of independent libraries (textures/single, maxcompat, lights/point ...) takes a new
# library without editing a shared list.
function(quil_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
