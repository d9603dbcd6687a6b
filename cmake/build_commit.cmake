# TRELLIN_COMMIT: the commit being built, as `git describe` names it when CMake
# configures the build (a later commit shows after the next configure);
# "unknown" when the sources are not a git checkout of their own (a release
# tarball, even one unpacked inside another repository) or git is missing.
set(TRELLIN_COMMIT unknown)
if(EXISTS ${PROJECT_SOURCE_DIR}/.git)
  find_package(Git QUIET)
  if(Git_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --always --dirty
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    RESULT_VARIABLE _trellin_git_status
                    OUTPUT_VARIABLE _trellin_described
                    OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
    if(_trellin_git_status EQUAL 0 AND _trellin_described MATCHES "^[A-Za-z0-9._+/-]+$")
      set(TRELLIN_COMMIT ${_trellin_described})
    endif()
  endif()
endif()
message(STATUS "Trellin ${PROJECT_VERSION}, commit ${TRELLIN_COMMIT}")
