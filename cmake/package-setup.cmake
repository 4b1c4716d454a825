# The Windows setup program, made by cpack's NSIS generator beside the zip
# from the same install rules, with the script in nsis/NSIS.template.in. It
# needs makensis with the 64-bit Unicode stubs, which Debian's nsis has (the
# Windows download of NSIS has only 32-bit ones).
find_program(TOVMERE_MAKENSIS makensis)
if(TOVMERE_MAKENSIS)
  execute_process(COMMAND ${TOVMERE_MAKENSIS} -HDRINFO OUTPUT_VARIABLE nsis_settings ERROR_QUIET)
  string(REGEX MATCH "NSISDIR=([^,\r\n]*)" nsis_dir "${nsis_settings}")
  set(nsis_stub ${CMAKE_MATCH_1}/Stubs/lzma_solid-amd64-unicode)
endif()
if(NOT TOVMERE_MAKENSIS OR NOT EXISTS "${nsis_stub}")
  message(WARNING "makensis with 64-bit stubs not found (Debian: nsis): cpack makes the zip but no setup program")
  return()
endif()
list(APPEND CPACK_GENERATOR NSIS)
set(CPACK_NSIS_EXECUTABLE ${TOVMERE_MAKENSIS})
set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/nsis)
set(CPACK_TOVMERE_NSIS_DIR ${CMAKE_CURRENT_LIST_DIR}/nsis)

set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/host/resources/tovmere.ico)
set(CPACK_NSIS_MUI_UNIICON ${CPACK_NSIS_MUI_ICON})

# The version block carries the copyright line tovmere.exe carries, from the
# license.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE CPACK_TOVMERE_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)

# The finish page repeats the program's own runtime lookup, with the oldest
# runtime version the program accepts, and sends the user where the program's
# runtime message does.
file(STRINGS ${PROJECT_SOURCE_DIR}/host/webview/win32/runtime_version.h oldest_runtime
     REGEX "oldestSupportedRuntimeVersion = \"[0-9.]+\"")
if(NOT oldest_runtime MATCHES "\"([0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+)\"")
  message(FATAL_ERROR "host/webview/win32/runtime_version.h names no oldestSupportedRuntimeVersion")
endif()
set(CPACK_TOVMERE_OLDEST_RUNTIME ${CMAKE_MATCH_1})
set(CPACK_TOVMERE_RUNTIME_DOWNLOAD_ADDRESS ${TOVMERE_RUNTIME_DOWNLOAD_ADDRESS})
