# Run by cpack after it made a package, before it copies it out: each member
# of a .deb (debian-binary, control.tar.gz, data.tar.xz) gets the mode
# rw-r--r--, as dpkg-deb gives them. CPack takes the members' modes from their
# files on disk, that is from the builder's umask, so the same sources would
# give other bytes under umask 002 or 077. Names, time stamps, owners, sizes
# and contents stay as CPack wrote them.
#
# A .deb is an ar archive: "!<arch>\n", then for each member a 60-byte text
# header (name 16, time stamp 12, owner 6, group 6, octal mode 8, size 10,
# "`\n"), the member's bytes, and a "\n" after an odd size.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(members ${CPACK_TEMPORARY_DIRECTORY})
  set(pieces ${members}/ar-magic)
  file(WRITE ${members}/ar-magic "!<arch>\n")
  file(WRITE ${members}/ar-padding "\n")
  file(SIZE ${package} package_size)
  set(at 8)
  while(at LESS package_size)
    file(READ ${package} header OFFSET ${at} LIMIT 60)
    string(SUBSTRING "${header}" 0 16 name)
    string(STRIP "${name}" name)
    string(SUBSTRING "${header}" 48 10 size)
    string(STRIP "${size}" size)
    if(NOT EXISTS ${members}/${name})
      message(FATAL_ERROR "${package}: the member ${name} is not in ${members}")
    endif()
    file(SIZE ${members}/${name} member_size)
    if(NOT member_size EQUAL size)
      message(FATAL_ERROR "${package}: ${name} has ${size} bytes there, ${member_size} in ${members}")
    endif()
    string(SUBSTRING "${header}" 0 40 before_mode)
    string(SUBSTRING "${header}" 48 12 after_mode)
    file(WRITE ${members}/ar-header-${name} "${before_mode}100644  ${after_mode}")
    list(APPEND pieces ${members}/ar-header-${name} ${members}/${name})
    math(EXPR odd "${size} % 2")
    if(odd)
      list(APPEND pieces ${members}/ar-padding)
    endif()
    math(EXPR at "${at} + 60 + ${size} + ${odd}")
  endwhile()

  execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${pieces}
                  OUTPUT_FILE ${package}.rewritten RESULT_VARIABLE failed)
  file(SIZE ${package}.rewritten rewritten_size)
  if(failed OR NOT rewritten_size EQUAL package_size)
    message(FATAL_ERROR "${package}: the members could not be written again")
  endif()
  file(RENAME ${package}.rewritten ${package})
endforeach()
