# Copies a script without its comment lines (lines whose first text is //)
# and without the indentation of its lines, for a script the program carries
# but nobody reads there: both are for the source. Lines that hold code keep
# any comment after it, and a script whose text spans lines (a template
# literal) must hold no line that starts with // or with spaces that count.
#
#   cmake -DINPUT=<script.js> -DOUTPUT=<copy.js> -P strip-comment-lines.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var INPUT OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "strip-comment-lines: ${var} is not set")
  endif()
endforeach()
file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REGEX REPLACE "^[ \t]*//[^\n]*\n" "" text "${text}")
string(REGEX REPLACE "\n[ \t]*//[^\n]*" "" text "${text}")
string(REGEX REPLACE "\n[ \t]+" "\n" text "${text}")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
