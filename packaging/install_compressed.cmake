# Run at install time (install(CODE) includes it): installs the file FROM as
# DESTINATION/NAME.gz under the prefix being installed into, compressed as
# Debian wants manual pages and changelogs (gzip -9n: the most, with no name
# and no time in the header, so that the package is reproducible).
#
# A manual page names the folder of the example diskette as the package
# installs it, /usr/share/doc/languide; under another prefix it names the
# folder it is installed in there (DOCDIR, relative to the prefix or not).
foreach(dir DESTINATION DOCDIR)
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()

file(READ "${FROM}" text)
string(REPLACE "/usr/share/doc/languide" "${DOCDIR}" text "${text}")
set(installed "$ENV{DESTDIR}${DESTINATION}/${NAME}")
message(STATUS "Installing: ${installed}.gz")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${DESTINATION}")
file(WRITE "${installed}" "${text}")
execute_process(COMMAND gzip -9nf "${installed}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip could not compress ${installed}")
endif()
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${installed}.gz")
