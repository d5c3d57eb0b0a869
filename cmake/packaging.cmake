# `make package`: Debian packages made by CPack, one per install component,
# with their dependencies on Debian's libraries computed by dpkg-shlibdeps:
#   libzidovave1     (library)      the shared library and its ldconfig trigger
#   libzidovave-dev  (development)  header, .so link, pkg-config file, CMake package
#   zidovave-tools   (tools)        the command-line tool, its manual page, the
#                                   README and the examples
#
# A part of the build adds its own package by installing its files with
# install(... COMPONENT <component>) and setting, in the top-level scope (from
# a subdirectory with PARENT_SCOPE), with <C> the component in upper case:
#   ZV_<C>_PACKAGE_NAME         the package's name
#   ZV_<C>_PACKAGE_SECTION      its Debian section
#   ZV_<C>_PACKAGE_DESCRIPTION  the synopsis (lower case, no full stop), then
#                               after "\n" the extended description: lines
#                               under 80 columns, "\n\n" between paragraphs
#   ZV_<C>_PACKAGE_DEPENDS      relations to other packages (optional)
#   ZV_<C>_PACKAGE_RECOMMENDS   (optional)
# In DEPENDS and RECOMMENDS, @ZV_DEB_VERSION@ stands for the packages'
# version: a package whose binaries link the library names
# "libzidovave1 (>= @ZV_DEB_VERSION@)", which dpkg-shlibdeps cannot find
# while the library is built beside it. Every package gets the copyright file
# and the changelog in /usr/share/doc/<package>. CPack is configured at the
# end of the top-level CMakeLists.txt: ZV_PACKAGE_COMPONENTS is then every
# component with install rules and a package name, and a component with
# install rules but no name is left out with a warning.
#
# The version is the library's VERSION with the Debian revision of the latest
# entry of cmake/debian/changelog: a new version needs a changelog entry.

set(ZV_DEBIAN_DIR ${CMAKE_CURRENT_LIST_DIR}/debian)
set(ZV_TOOL_SUMMARY "audio of call recordings: inspect, decode, encode, denoise")
set(ZV_PACKAGE_FIELDS NAME SECTION DESCRIPTION DEPENDS RECOMMENDS)

set(ZV_LIBRARY_PACKAGE_NAME libzidovave1)
set(ZV_LIBRARY_PACKAGE_SECTION libs)
set(ZV_LIBRARY_PACKAGE_DESCRIPTION "audio services for call recordings - shared library
ZidOvave reads and writes the audio of call recordings: buffer codecs (PCM,
IMA and Microsoft ADPCM, AAC-LC, G.726, G.711; AMR decoding) behind one
interface, a G.72x engine, readers that deliver PCM of any rate and width from
recorded WAV files (GSM 06.10 and MP3 in them too) and MPEG audio files, and
64 noise-suppression channels.

This package contains the shared library.")

set(ZV_DEVELOPMENT_PACKAGE_NAME libzidovave-dev)
set(ZV_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(ZV_DEVELOPMENT_PACKAGE_DESCRIPTION "audio services for call recordings - development files
ZidOvave reads and writes the audio of call recordings: buffer codecs, a G.72x
engine, WAV and MPEG readers and noise suppression.

This package contains the header for C and C++ callers, the link to the shared
library, the pkg-config file and the CMake package (ZidOvave::zidovave).")
set(ZV_DEVELOPMENT_PACKAGE_DEPENDS "libzidovave1 (= @ZV_DEB_VERSION@)")

set(ZV_TOOLS_PACKAGE_NAME zidovave-tools)
set(ZV_TOOLS_PACKAGE_SECTION sound)
set(ZV_TOOLS_PACKAGE_DESCRIPTION "${ZV_TOOL_SUMMARY}
zidovave shows the format, duration, start time and private record of call
recordings, decodes them to PCM of any shape, encodes them with the codecs of
the ZidOvave library, removes noise and draws spectrograms.")
set(ZV_TOOLS_PACKAGE_DEPENDS "libzidovave1 (>= @ZV_DEB_VERSION@)")

# The Debian documents every package carries, for packaged installs only.
function(zv_install_package_docs component package)
  install(FILES ${ZV_DEBIAN_DIR}/copyright ${CMAKE_BINARY_DIR}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()

# The version of the latest changelog entry, checked against the library's.
function(zv_debian_revision library_version out)
  file(STRINGS ${ZV_DEBIAN_DIR}/changelog top LIMIT_COUNT 1)
  if(NOT top MATCHES "^zidovave \\(([^)-]+)-([^)]+)\\) ")
    message(FATAL_ERROR "cmake/debian/changelog: no version on its first line")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL library_version)
    message(FATAL_ERROR "cmake/debian/changelog: the latest entry is for ${CMAKE_MATCH_1}, the library is "
                        "${library_version}; add an entry for ${library_version}")
  endif()
  set(${out} ${CMAKE_MATCH_2} PARENT_SCOPE)
endfunction()

# The tool's package also carries the README (compressed, as Debian keeps
# documents over 4 KB) and the examples.
function(zv_install_tool_docs)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/README.md.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_BINARY_DIR}/README.md
    COMMAND ${GZIP} -9nf ${CMAKE_BINARY_DIR}/README.md
    DEPENDS ${CMAKE_SOURCE_DIR}/README.md
    VERBATIM)
  add_custom_target(zidovave-readme ALL DEPENDS ${CMAKE_BINARY_DIR}/README.md.gz)
  set(doc ${CMAKE_INSTALL_DATADIR}/doc/${ZV_TOOLS_PACKAGE_NAME})
  install(FILES ${CMAKE_BINARY_DIR}/README.md.gz DESTINATION ${doc} COMPONENT tools EXCLUDE_FROM_ALL)
  install(FILES ${CMAKE_SOURCE_DIR}/examples/README.md ${CMAKE_SOURCE_DIR}/examples/CMakeLists.txt
                ${CMAKE_SOURCE_DIR}/examples/decode_recording.cpp
          DESTINATION ${doc}/examples COMPONENT tools EXCLUDE_FROM_ALL)
endfunction()

function(zv_write_packages)
  find_program(GZIP gzip REQUIRED)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/changelog.Debian.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${ZV_DEBIAN_DIR}/changelog ${CMAKE_BINARY_DIR}/changelog.Debian
    COMMAND ${GZIP} -9nf ${CMAKE_BINARY_DIR}/changelog.Debian
    DEPENDS ${ZV_DEBIAN_DIR}/changelog
    VERBATIM)
  add_custom_target(zidovave-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
  zv_install_tool_docs()

  get_target_property(version zidovave VERSION)
  zv_debian_revision(${version} revision)
  set(ZV_DEB_VERSION ${version}-${revision})

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME zidovave)
  set(CPACK_PACKAGE_VERSION ${version})
  set(CPACK_PACKAGE_CONTACT "ZidOvave maintainers <maintainers@zidovave.invalid>")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${revision})
  set(CPACK_DEBIAN_PACKAGE_SOURCE zidovave)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # dpkg-shlibdeps finds libzidovave.so.1 where it is built.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${ZV_DEBIAN_DIR}/triggers)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${ZV_DEBIAN_DIR}/python3/postinst ${ZV_DEBIAN_DIR}/python3/prerm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # CPack adds postinst and postrm scripts that call ldconfig to a package
  # with a library under /usr/lib; the trigger does that work.
  set(CPACK_POST_BUILD_SCRIPTS ${ZV_DEBIAN_DIR}/drop_ldconfig_scripts.cmake)

  get_cmake_property(installed COMPONENTS)
  set(ZV_PACKAGE_COMPONENTS)
  foreach(component IN LISTS installed)
    string(TOUPPER ${component} upper)
    if(NOT ZV_${upper}_PACKAGE_NAME)
      message(WARNING "Files installed with COMPONENT ${component} are in no package: set ZV_${upper}_PACKAGE_NAME")
      continue()
    endif()
    list(APPEND ZV_PACKAGE_COMPONENTS ${component})
    foreach(field IN LISTS ZV_PACKAGE_FIELDS)
      set(variable CPACK_DEBIAN_${upper}_PACKAGE_${field})
      if(field STREQUAL DESCRIPTION)
        set(variable CPACK_DEBIAN_${upper}_DESCRIPTION)
      endif()
      string(CONFIGURE "${ZV_${upper}_PACKAGE_${field}}" ${variable} @ONLY)
    endforeach()
    zv_install_package_docs(${component} ${ZV_${upper}_PACKAGE_NAME})
  endforeach()
  set(CPACK_COMPONENTS_ALL ${ZV_PACKAGE_COMPONENTS})
  include(CPack)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zv_write_packages)
