# Install directories: GNUInstallDirs with the multiarch library directory
# (lib/x86_64-linux-gnu) under every prefix, as Debian's packages, the dynamic
# linker, pkg-config and find_package expect it. -DCMAKE_INSTALL_LIBDIR=...
# on the first configure chooses another.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CACHE{ZV_MULTIARCH_LIBDIR})
  # A tree configured before this choice holds GNUInstallDirs' plain "lib".
  if(NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR}
     OR (DEFINED CACHE{_GNUInstallDirs_LAST_CMAKE_INSTALL_PREFIX} AND "$CACHE{CMAKE_INSTALL_LIBDIR}" STREQUAL "lib"))
    set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (LIBDIR)" FORCE)
  endif()
  set(ZV_MULTIARCH_LIBDIR ${CMAKE_INSTALL_LIBDIR} CACHE INTERNAL "The library directory chosen on the first configure")
endif()
include(GNUInstallDirs)
