# Read by cpack before each package it makes, with CPACK_GENERATOR naming it.
include(${CMAKE_CURRENT_LIST_DIR}/package-epoch.cmake)

if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-setup)
  # Windows version blocks hold four numbers.
  string(REGEX MATCHALL "[0-9]+" numbers "${CPACK_PACKAGE_VERSION}")
  list(APPEND numbers 0 0 0 0)
  list(SUBLIST numbers 0 4 numbers)
  list(JOIN numbers . CPACK_TOVMERE_FOUR_PART_VERSION)
endif()

# Signed programs in the Windows packages when a key is given.
if(CPACK_GENERATOR MATCHES "^(ZIP|NSIS)$" AND NOT "$ENV{TOVMERE_SIGN_PKCS12}" STREQUAL "")
  include(${CMAKE_CURRENT_LIST_DIR}/package-signing.cmake)
endif()
