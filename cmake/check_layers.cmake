# The core's folders are layers: each may include its own headers and those of
# the layers it is built on, never one above it, so that an include cycle
# between folders cannot creep in. Run at build time as
#   cmake -DLAYER_DIR=<folder> -DLAYER_ALLOWED=<app,app/playback,...> -DLAYER_STAMP=<file> -P check_layers.cmake
# A forbidden include fails the build with the file, the line and the rule.

cmake_minimum_required(VERSION 3.25)

string(REPLACE "," ";" _allowed "${LAYER_ALLOWED}")
file(GLOB _files "${LAYER_DIR}/*.h" "${LAYER_DIR}/*.cpp")
set(_bad "")
foreach(_file IN LISTS _files)
  file(STRINGS "${_file}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"app/")
  foreach(_line IN LISTS _lines)
    string(REGEX MATCH "\"(app/[^\"]*)\"" _ "${_line}")
    set(_header "${CMAKE_MATCH_1}")
    get_filename_component(_folder "${_header}" DIRECTORY)
    if(NOT _folder IN_LIST _allowed)
      get_filename_component(_name "${_file}" NAME)
      string(APPEND _bad "  ${_name} includes ${_header}: ${_folder} is not below this layer\n")
    endif()
  endforeach()
endforeach()
if(_bad)
  message(FATAL_ERROR "Layer ${LAYER_DIR} may include only ${LAYER_ALLOWED}:\n${_bad}")
endif()
file(TOUCH "${LAYER_STAMP}")
