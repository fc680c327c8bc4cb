# cmake -DBUILD_DIR=<build> -DLIBDIR=<libdir> -DBINDIR=<bindir> -P InstallCheck.cmake
#
# Installs the built tree into a scratch prefix and checks that it stands on its own: the
# installed descdump lists the installed plug-ins exactly as the build tree's descdump lists the
# built ones, with no library path from the environment, before and after the installed tree is
# moved to another folder; and nothing that only tests use is installed.
foreach(var BUILD_DIR LIBDIR BINDIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "InstallCheck: ${var} is not set")
  endif()
endforeach()

set(scratch ${BUILD_DIR}/install-check)
file(REMOVE_RECURSE ${scratch})
set(prefix ${scratch}/prefix)

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}): ${err}")
endif()

# listing(<var> <descdump> <plugin folder>): descdump -list with no library or plug-in path
# taken from the environment.
function(listing var program folder)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH --unset=QUIL_PLUGINS_x86
      ${program} -plugindir ${folder} -list
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} -plugindir ${folder} -list failed (${rc}):\n${out}${err}")
  endif()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

listing(expected ${BUILD_DIR}/bin/descdump ${BUILD_DIR}/plugins)
if(NOT expected MATCHES "Plugin: ")
  message(FATAL_ERROR "the build tree's descdump lists no plug-in:\n${expected}")
endif()

function(check_listing root what)
  listing(actual ${root}/${BINDIR}/descdump ${root}/${LIBDIR}/quil/plugins)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "the ${what} tree lists otherwise than the build tree:\n"
      "--- build tree\n${expected}--- ${what}\n${actual}")
  endif()
endfunction()

# Nothing that tests alone use: no fixture library and no program but descdump.
file(GLOB_RECURSE fixtures LIST_DIRECTORIES false RELATIVE ${BUILD_DIR}/test-plugins
  ${BUILD_DIR}/test-plugins/*)
file(GLOB programs LIST_DIRECTORIES false RELATIVE ${BUILD_DIR}/bin ${BUILD_DIR}/bin/*)
list(REMOVE_ITEM programs descdump)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
foreach(file IN LISTS installed)
  get_filename_component(name ${file} NAME)
  foreach(testOnly IN LISTS fixtures programs)
    get_filename_component(testName ${testOnly} NAME)
    if(name STREQUAL testName)
      message(FATAL_ERROR "installed ${file}, which only tests use")
    endif()
  endforeach()
endforeach()

check_listing(${prefix} installed)
set(moved ${scratch}/elsewhere/moved)
file(MAKE_DIRECTORY ${scratch}/elsewhere)
file(RENAME ${prefix} ${moved})
check_listing(${moved} "moved installed")
file(REMOVE_RECURSE ${scratch})
