# Read by cpack while it makes the package. Every file's time in the package is
# SOURCE_DATE_EPOCH; unless the environment sets it, it is the time of the last
# commit, so that the package of one commit is the same byte for byte however
# often and wherever it is built.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_program(TAVELKOR_GIT git)
  if(TAVELKOR_GIT)
    execute_process(COMMAND ${TAVELKOR_GIT} log -1 --format=%ct
      WORKING_DIRECTORY ${CPACK_TAVELKOR_SOURCE_DIR}
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
      RESULT_VARIABLE status)
    if(status EQUAL 0 AND epoch MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} ${epoch})
    endif()
  endif()
endif()
