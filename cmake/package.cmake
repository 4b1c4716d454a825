# What `cpack` makes from the install rules: a Debian package on Linux, a zip
# and a setup program (package-setup.cmake) on Windows. Each comes out byte
# for byte the same from the same sources, whoever builds them and wherever:
# time stamps are the last commit's (package-epoch.cmake; the setup program
# packs none), owners are root, modes do not follow the builder's umask
# (package-folders.cmake, package-deb-members.cmake), and no file carries a
# build path.
include(GNUInstallDirs)

# The license goes with every copy: beside tovmere.exe in the zip, and where
# Debian keeps a package's copyright notice.
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
endif()

set(CPACK_PACKAGE_NAME tovmere)
set(CPACK_PACKAGE_VENDOR Tovmere)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sound machine for sleep, rest and focus")
set(CPACK_PACKAGE_DESCRIPTION [[
tovmere plays a steady background sound: white, pink, brown or surf noise,
with a pair of tones for binaural listening and a session timer that fades
the sound out at its end.

Every sound is synthesised on this computer as it plays: tovmere uses no
network connection and needs no account.]])
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package-per-generator.cmake)
set(CPACK_TOVMERE_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package-folders.cmake)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  # The program and its license at the top of the zip, in no folder.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  include(${CMAKE_CURRENT_LIST_DIR}/package-setup.cmake)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "tovmere project <packaging@tovmere.org>")
  # Depends: worked out by dpkg-shlibdeps from the libraries the program links.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package-deb-members.cmake)
endif()

include(CPack)
