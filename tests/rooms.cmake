# The layout's rule, checked on every source: a room of document/ includes
# only itself and the rooms below it (text/ is the ground; view/ and files/
# stand on it; input/ on view/; the components in document/ itself on all
# four), the exception classes are everyone's, and nothing in document/ or
# controls/ reaches up to the window or the application.
#
#   cmake -DSOURCE_DIR=... -P rooms.cmake
cmake_minimum_required(VERSION 3.25)
set(allowed_text "document/text/")
set(allowed_view "document/text/;document/view/")
set(allowed_files "document/text/;document/files/")
set(allowed_input "document/text/;document/view/;document/input/")
set(allowed_document "document/")
set(allowed_controls "controls/;resources/")
set(everyones "document/Exceptions.h")

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/document/*.h ${SOURCE_DIR}/document/*.cpp
  ${SOURCE_DIR}/controls/*.h ${SOURCE_DIR}/controls/*.cpp)
set(violations "")
foreach(source ${sources})
  if(source MATCHES "^document/(text|view|files|input)/")
    set(room ${CMAKE_MATCH_1})
  elseif(source MATCHES "^document/")
    set(room document)
  else()
    set(room controls)
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^#include \"[^\"]+\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    # Generated files of the build: moc output and the like.
    if(NOT included MATCHES "/" OR included IN_LIST everyones)
      continue()
    endif()
    set(fits FALSE)
    foreach(prefix ${allowed_${room}})
      string(FIND "${included}" "${prefix}" at)
      if(at EQUAL 0)
        set(fits TRUE)
      endif()
    endforeach()
    if(NOT fits)
      list(APPEND violations "${source} (${room}) includes ${included}")
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "includes against the layout:\n  ${text}")
endif()
list(LENGTH sources count)
message("1 passed, 0 failed, 0 skipped: ${count} sources keep to their rooms")
