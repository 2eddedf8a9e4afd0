# Every C++ file the repository holds keeps to its .clang-format.
#
#   cmake -DSOURCE_DIR=... -P format.cmake
cmake_minimum_required(VERSION 3.25)
find_program(CLANG_FORMAT clang-format)
if(NOT CLANG_FORMAT)
  message(FATAL_ERROR "clang-format is missing: apt-get install clang-format")
endif()
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} ls-files -- "*.cpp" "*.h"
    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE listed RESULT_VARIABLE listing
    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(NOT GIT OR NOT listing EQUAL 0)
  message("0 passed, 0 failed, 1 skipped: ${SOURCE_DIR} is not a git checkout")
  return()
endif()

string(REPLACE "\n" ";" listed "${listed}")
set(sources "")
foreach(source ${listed})
  # A file deleted but not yet committed is listed too.
  if(EXISTS ${SOURCE_DIR}/${source})
    list(APPEND sources ${source})
  endif()
endforeach()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${sources}
  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result)
list(LENGTH sources count)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "0 passed, 1 failed, 0 skipped: the sources above want"
                      " clang-format -i")
endif()
message("1 passed, 0 failed, 0 skipped: ${count} sources keep to .clang-format")
