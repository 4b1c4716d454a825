# Run by cpack on the staged files, before it packs them: every folder
# becomes rwxr-xr-x. CMake makes the folders it installs into with the
# build's umask, so a builder with umask 077 would otherwise ship folders
# nobody else may enter, and different bytes. Files get their modes from the
# install rules already.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
    file(CHMOD "${entry}" DIRECTORY_PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
