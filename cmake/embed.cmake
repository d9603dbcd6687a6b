# trellin_embed(<target> <symbol> <file>)
#
# Compiles a binary file into <target> as
#   extern const unsigned char <symbol>[];
#   extern const std::size_t <symbol>_size;
# The source is generated at build time and regenerated when the file changes.
#
# This file is also the generator itself, run as
#   cmake -DTRELLIN_EMBED_SYMBOL=.. -DTRELLIN_EMBED_INPUT=.. -DTRELLIN_EMBED_OUTPUT=.. -P embed.cmake

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${TRELLIN_EMBED_INPUT}" _hex HEX)
  string(LENGTH "${_hex}" _digits)
  math(EXPR _size "${_digits} / 2")
  # Sixteen bytes a line.
  string(REPEAT "[0-9a-f][0-9a-f]" 16 _line)
  string(REGEX REPLACE "(${_line})" "\\1\n" _hex "${_hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
  if(_size EQUAL 0)
    set(_bytes "0")  # an array cannot be empty; the size stays 0
  endif()
  file(WRITE "${TRELLIN_EMBED_OUTPUT}"
    "// Generated from ${TRELLIN_EMBED_INPUT} by cmake/embed.cmake; do not edit.\n"
    "#include <cstddef>\n\n"
    "extern const unsigned char ${TRELLIN_EMBED_SYMBOL}[];\n"
    "extern const std::size_t ${TRELLIN_EMBED_SYMBOL}_size;\n\n"
    "alignas(8) const unsigned char ${TRELLIN_EMBED_SYMBOL}[] = {\n${_bytes}\n};\n"
    "const std::size_t ${TRELLIN_EMBED_SYMBOL}_size = ${_size};\n")
  return()
endif()

set(TRELLIN_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

# Must be called in the directory that creates <target>, where the generating
# rule is visible to it.
function(trellin_embed target symbol file)
  get_filename_component(_input "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(_output "${CMAKE_CURRENT_BINARY_DIR}/embed/${symbol}.cpp")
  add_custom_command(
    OUTPUT "${_output}"
    COMMAND "${CMAKE_COMMAND}" "-DTRELLIN_EMBED_SYMBOL=${symbol}" "-DTRELLIN_EMBED_INPUT=${_input}"
            "-DTRELLIN_EMBED_OUTPUT=${_output}" -P "${TRELLIN_EMBED_SCRIPT}"
    DEPENDS "${_input}" "${TRELLIN_EMBED_SCRIPT}"
    COMMENT "Embedding ${file} as ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE "${_output}")
endfunction()
