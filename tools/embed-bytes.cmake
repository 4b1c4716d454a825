# Turns a file into C++ source: a byte array and one function that returns it
# as a std::string_view, in namespace tovmere. The source is written only when
# its text changed, so that what depends on it is not rebuilt for nothing.
#
# As a script:
#   cmake -DINPUT=<file> -DOUTPUT=<source.cpp> -DHEADER=<header.h> -DFUNCTION=<name>
#         -P embed-bytes.cmake
# From another script or list file:
#   include(embed-bytes.cmake)
#   embed_bytes(<file> <source.cpp> HEADER <header.h> FUNCTION <name> [ARRAY <name>])
#
# The header declares `std::string_view <name>();`; ARRAY names the byte array
# (default `bytes`), which readers of the generated source may look for. The bytes are written as a
# list of numbers rather than one string literal, since MSVC caps a single
# string literal near 16 KB.
cmake_minimum_required(VERSION 3.25)

function(embed_bytes input output)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "HEADER;FUNCTION;ARRAY" "")
  if(NOT arg_ARRAY)
    set(arg_ARRAY bytes)
  endif()
  foreach(option HEADER FUNCTION)
    if(NOT arg_${option})
      message(FATAL_ERROR "embed_bytes: ${option} is not set")
    endif()
  endforeach()
  if(NOT EXISTS "${input}")
    message(FATAL_ERROR "embed_bytes: ${input} does not exist")
  endif()

  file(READ "${input}" hex HEX)
  get_filename_component(input_name "${input}" NAME)
  if(hex STREQUAL "")
    # C++ has no empty array.
    set(definition "std::string_view ${arg_FUNCTION}() { return {}; }")
  else()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
    set(definition "namespace {
constexpr unsigned char ${arg_ARRAY}[] = {
    ${bytes}
};
} // namespace

std::string_view ${arg_FUNCTION}() {
  return {reinterpret_cast<const char *>(${arg_ARRAY}), sizeof ${arg_ARRAY}};
}")
  endif()

  file(WRITE "${output}.tmp" "// Generated from ${input_name} by tools/embed-bytes.cmake; do not edit.
#include \"${arg_HEADER}\"

namespace tovmere {
${definition}
} // namespace tovmere
")
  file(COPY_FILE "${output}.tmp" "${output}" ONLY_IF_DIFFERENT)
  file(REMOVE "${output}.tmp")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  foreach(var INPUT OUTPUT HEADER FUNCTION)
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "embed-bytes: ${var} is not set")
    endif()
  endforeach()
  set(array_option "")
  if(DEFINED ARRAY)
    set(array_option ARRAY "${ARRAY}")
  endif()
  embed_bytes("${INPUT}" "${OUTPUT}" HEADER "${HEADER}" FUNCTION "${FUNCTION}" ${array_option})
endif()
