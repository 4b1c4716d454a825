# Run by cpack on the staged files when a signing key is given
# (package-signing.cmake): tovmere.exe is signed before it is packed.
execute_process(
  COMMAND bash ${CPACK_TOVMERE_SIGN_SCRIPT} sign ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/tovmere.exe
          ${CPACK_TOVMERE_SIGNED_PACKAGES}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "No package is made: tovmere.exe could not be signed (see above).")
endif()
