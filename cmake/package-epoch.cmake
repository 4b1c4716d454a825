# Read by cpack before it makes a package: the time stamps inside the package
# are the time of the last commit, so that the same sources give the same
# bytes. A SOURCE_DATE_EPOCH in the environment wins; without one and without
# git the package carries the time it was made.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(
    COMMAND git log -1 --format=%ct
    WORKING_DIRECTORY ${CPACK_TOVMERE_SOURCE_DIR}
    OUTPUT_VARIABLE last_commit_time
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_failed
    ERROR_QUIET)
  if(NOT git_failed AND last_commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${last_commit_time})
  endif()
endif()
