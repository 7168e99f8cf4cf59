# CPack pre-build step: strips the staged binaries as Debian's packaging does, symbols and
# the compiler's notes (.comment, .note) alike; shared libraries keep what linking needs.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")  # ELF
    continue()
  endif()
  set(args --remove-section=.comment --remove-section=.note)
  if(file MATCHES "\\.so(\\.[0-9]+)*$")
    list(APPEND args --strip-unneeded)
  endif()
  execute_process(COMMAND ${CPACK_ZUNO_STRIP} ${args} "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
