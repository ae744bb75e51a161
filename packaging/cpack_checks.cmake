# Read by cpack before it makes a package.  Without dpkg-shlibdeps the
# Debian package would go out with no dependencies at all.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(DISKREGEN_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT DISKREGEN_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps (Debian package dpkg-dev) is needed to find the package's dependencies")
  endif()
endif()
