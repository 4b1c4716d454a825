# Joins the page sources into the one document the host carries.
#
#   cmake -DPAGE_DIR=<page/> -DOUT_HTML=<tovmere.html> -DOUT_CPP=<page_text.cpp> -P join-page.cmake
#
# document.html holds placeholders: {{style.css}} and {{<name>.js}} are replaced by
# those files' text, {{script-hashes}} by one 'sha256-…' source per script, in
# document order. Every source is read with its line endings normalised to LF, as
# a browser normalises them before it hashes a script, so a CRLF checkout joins
# to the same bytes.
cmake_minimum_required(VERSION 3.25)

foreach(var PAGE_DIR OUT_HTML OUT_CPP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "join-page: ${var} is not set")
  endif()
endforeach()

function(read_source name out)
  file(READ "${PAGE_DIR}/${name}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Base64 (standard alphabet, padded) of the bytes given as hex, three bytes at a time.
function(hex_to_base64 hex out)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" hex_length)
  set(result "")
  foreach(pos RANGE 0 ${hex_length} 6)
    string(SUBSTRING "${hex}" ${pos} 6 group)
    string(LENGTH "${group}" group_length)
    if(group_length EQUAL 0)
      break()
    endif()
    # A short last group is padded with zero bytes, each of which becomes one '='.
    math(EXPR missing_bytes "(6 - ${group_length}) / 2")
    string(REPEAT "00" ${missing_bytes} padding)
    math(EXPR value "0x${group}${padding}")
    math(EXPR chars "4 - ${missing_bytes}")
    foreach(shift 18 12 6 0)
      if(chars GREATER 0)
        math(EXPR index "(${value} >> ${shift}) & 63")
        string(SUBSTRING "${alphabet}" ${index} 1 char)
        string(APPEND result "${char}")
        math(EXPR chars "${chars} - 1")
      endif()
    endforeach()
    string(REPEAT "=" ${missing_bytes} equals)
    string(APPEND result "${equals}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

read_source(document.html page)
read_source(style.css style)
string(REPLACE "{{style.css}}" "${style}" page "${page}")

# Scripts, in document order.
string(REGEX MATCHALL "<script>{{[a-z0-9-]+\\.js}}</script>" script_tags "${page}")
set(hashes "")
foreach(tag IN LISTS script_tags)
  string(REGEX REPLACE "<script>{{([a-z0-9-]+\\.js)}}</script>" "\\1" name "${tag}")
  read_source(${name} script)
  string(SHA256 digest "${script}")
  hex_to_base64(${digest} digest64)
  list(APPEND hashes "'sha256-${digest64}'")
  string(REPLACE "{{${name}}}" "${script}" page "${page}")
endforeach()
list(LENGTH hashes script_count)
if(script_count EQUAL 0)
  message(FATAL_ERROR "join-page: document.html names no script")
endif()
list(JOIN hashes " " hash_sources)
string(REPLACE "{{script-hashes}}" "${hash_sources}" page "${page}")
if(page MATCHES "{{[^}]*}}")
  message(FATAL_ERROR "join-page: a placeholder was left unreplaced: ${CMAKE_MATCH_0}")
endif()

# The standalone page, written only when it changed so that dependants stay put.
file(WRITE "${OUT_HTML}.tmp" "${page}")
file(COPY_FILE "${OUT_HTML}.tmp" "${OUT_HTML}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT_HTML}.tmp")
file(SIZE "${OUT_HTML}" page_size)
message(STATUS "tovmere page: ${page_size} bytes of UTF-8 in ${OUT_HTML}")

# The page constant, as a byte array.
include(${CMAKE_CURRENT_LIST_DIR}/embed-bytes.cmake)
embed_bytes("${OUT_HTML}" "${OUT_CPP}" HEADER page_text.h FUNCTION pageText ARRAY pageBytes)
