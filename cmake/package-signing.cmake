# Read by cpack before each Windows package it makes, when the environment
# names a signing key (TOVMERE_SIGN_PKCS12; sign-windows-program.sh reads it
# and the other TOVMERE_SIGN_ variables). Then every program in the packages
# carries an Authenticode signature: tovmere.exe as it is staged, before the
# zip or the setup packs it (package-sign-program.cmake), the uninstaller as
# NSIS writes it into the setup (!uninstfinalize), and the setup itself once
# it is written (!finalize). Without a key none of this happens, and the
# packages are the same bytes whoever builds them.
#
# A key that cannot sign stops cpack before it makes a package. A signing
# that fails later removes this version's packages from the output folder,
# so that no half-signed set, nor an older unsigned one, is left to publish.
# Nothing of the key's password passes through CMake.
set(CPACK_TOVMERE_SIGN_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/sign-windows-program.sh)
set(CPACK_TOVMERE_SIGNED_PACKAGES
  ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME}.zip
  ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-setup.exe)

execute_process(COMMAND bash ${CPACK_TOVMERE_SIGN_SCRIPT} check RESULT_VARIABLE key_unusable)
if(key_unusable)
  file(REMOVE ${CPACK_TOVMERE_SIGNED_PACKAGES})
  message(FATAL_ERROR "No package is made: the signing key cannot sign (see above).")
endif()

# Once, though cpack may keep the variables of the package before.
list(FIND CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package-sign-program.cmake at)
if(at EQUAL -1)
  list(APPEND CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package-sign-program.cmake)
endif()

if(CPACK_GENERATOR STREQUAL "NSIS")
  # makensis runs each command through the shell with the file for %1, and
  # stops when it does not return 0.
  list(JOIN CPACK_TOVMERE_SIGNED_PACKAGES "\" \"" packages)
  set(sign_command "bash \"${CPACK_TOVMERE_SIGN_SCRIPT}\" sign \"%1\" \"${packages}\"")
  set(CPACK_TOVMERE_NSIS_SIGNING "!uninstfinalize '${sign_command}' = 0\n!finalize '${sign_command}' = 0")
endif()
