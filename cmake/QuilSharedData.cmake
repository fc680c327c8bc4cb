# quil_shared_data_dir(<var>): the shared test data folder, ../shared/data beside the project
# root; a git worktree finds it beside its main checkout.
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
