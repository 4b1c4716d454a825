# The Windows packages signed with a throwaway publisher's key: made once, in
# a folder of their own, by cpack with the key in the environment
# (signing-make.sh); signing.test.mjs reads them and tries keys that cannot
# sign; the signed setup goes through the setup's round trip under Wine, and
# the zip's signed program through a black-box case that plays.
find_program(OSSLSIGNCODE osslsigncode NO_CMAKE_FIND_ROOT_PATH)
find_program(OPENSSL openssl NO_CMAKE_FIND_ROOT_PATH)
if(NOT OSSLSIGNCODE OR NOT OPENSSL)
  message(WARNING "osslsigncode or openssl not found (run ./setup.sh --tests): the signing tests are left out")
  return()
endif()

set(signed_folder ${CMAKE_CURRENT_BINARY_DIR}/signed)
set(signed_setup ${signed_folder}/packages/tovmere-${PROJECT_VERSION}-setup.exe)
set(signed_staged ${signed_folder}/packages/_CPack_Packages/win64/NSIS/tovmere-${PROJECT_VERSION}-setup)
add_test(NAME package.signing.make
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/signing-make.sh ${CMAKE_COMMAND} ${CMAKE_CPACK_COMMAND}
                 ${CMAKE_BINARY_DIR}/CPackConfig.cmake ${signed_folder})
set_tests_properties(package.signing.make PROPERTIES
  FIXTURES_SETUP signed RESOURCE_LOCK cpack TIMEOUT 300)

add_test(NAME package.signing COMMAND ${node_test} ${CMAKE_CURRENT_SOURCE_DIR}/signing.test.mjs
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(package.signing PROPERTIES
  ENVIRONMENT "${layout_environment};TOVMERE_SIGNED=${signed_folder};TOVMERE_CPACK_CONFIG=${CMAKE_BINARY_DIR}/CPackConfig.cmake;TOVMERE_EXE=$<TARGET_FILE:tovmere>"
  FIXTURES_REQUIRED signed RESOURCE_LOCK cpack TIMEOUT 600)

# The round trip of the unsigned setup, with the signed one; the program it
# installs is the signed one it carries, and the uninstaller it writes must
# verify too.
set(signed_setup_environment ${setup_environment})
list(FILTER signed_setup_environment EXCLUDE REGEX "^TOVMERE_(SETUP|SETUP_STAGED|EXE)=")
list(APPEND signed_setup_environment
  "TOVMERE_SETUP=${signed_setup}"
  "TOVMERE_SETUP_STAGED=${signed_staged}"
  "TOVMERE_EXE=${signed_staged}/tovmere.exe"
  "TOVMERE_SIGNING_CERTIFICATE=${signed_folder}/key/certificate.pem")
add_test(NAME package.signing.install
         COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh --build ${CMAKE_BINARY_DIR}
                 --private-prefix --screen 1920x1080 --timeout 600
                 --unix ${node_test} ${CMAKE_CURRENT_SOURCE_DIR}/setup-install.test.mjs
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(package.signing.install PROPERTIES
  ENVIRONMENT "${signed_setup_environment}" FIXTURES_REQUIRED signed TIMEOUT 900)

# The zip's signed program in the media controls case: it starts, finds the
# stand-in runtime, and plays and pauses.
add_test(NAME package.signing.plays
         COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh --build ${CMAKE_BINARY_DIR}
                 --private-prefix --screen 1920x1080 --timeout 240
                 --unix bash ${PROJECT_SOURCE_DIR}/tests/windows/blackbox.sh media-controls)
set_tests_properties(package.signing.plays PROPERTIES
  ENVIRONMENT "TOVMERE_EXE=${signed_folder}/unpacked/tovmere.exe;${blackbox_environment};TOVMERE_CASE_DIR=${signed_folder}/plays"
  FIXTURES_REQUIRED signed TIMEOUT 900)
