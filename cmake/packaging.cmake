# `make package`: Debian packages made by CPack, one per install component,
# with their dependencies on Debian's libraries computed by dpkg-shlibdeps:
#   libzidovave1     (library)      the shared library and its ldconfig trigger
#   libzidovave-dev  (development)  header, .so link, pkg-config file, CMake package
#   zidovave-tools   (tools)        the command-line tool and its manual page
#
# A part of the build adds its own package by installing its files with
# install(... COMPONENT <component>) and calling, in any CMakeLists.txt:
#   zv_package(<component> NAME <package> SECTION <section>
#              SUMMARY "<synopsis: lower case, no full stop, under 80 columns>"
#              DESCRIPTION "<paragraph, lines under 80 columns, separated by \n>"
#              [DEPENDS "<relations>"])
# In DEPENDS, @ZV_DEB_VERSION@ stands for the packages' version: a package
# whose binaries link the library names "libzidovave1 (>= @ZV_DEB_VERSION@)",
# which dpkg-shlibdeps cannot find while the library is built beside it.
# Every package gets the copyright file and the changelog in
# /usr/share/doc/<package>. CPack is configured at the end of the top-level
# CMakeLists.txt, so calls from every subdirectory count; a component that
# installs files without a zv_package call is left out with a warning.
#
# The version is the library's VERSION with the Debian revision of the latest
# entry of cmake/debian/changelog: a new version needs a changelog entry.

set(ZV_DEBIAN_DIR ${CMAKE_CURRENT_LIST_DIR}/debian)
set(ZV_TOOL_SUMMARY "audio of call recordings: inspect, decode, encode, denoise")

function(zv_package component)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "NAME;SECTION;SUMMARY;DESCRIPTION;DEPENDS" "")
  foreach(required IN ITEMS NAME SECTION SUMMARY DESCRIPTION)
    if(NOT ARG_${required})
      message(FATAL_ERROR "zv_package(${component}): ${required} is missing")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ZV_PACKAGE_COMPONENTS ${component})
  foreach(field IN ITEMS NAME SECTION SUMMARY DESCRIPTION DEPENDS)
    set_property(GLOBAL PROPERTY ZV_PACKAGE_${component}_${field} "${ARG_${field}}")
  endforeach()
endfunction()

zv_package(library NAME libzidovave1 SECTION libs
  SUMMARY "audio services for call recordings - shared library"
  DESCRIPTION "ZidOvave reads and writes the audio of call recordings: buffer codecs (PCM,\nIMA and Microsoft ADPCM, AAC-LC, G.726, G.711; AMR decoding) behind one\ninterface, a G.72x engine, readers that deliver PCM of any rate and width from\nrecorded WAV files (GSM 06.10 and MP3 in them too) and MPEG audio files, and\n64 noise-suppression channels.\n\nThis package contains the shared library.")
zv_package(development NAME libzidovave-dev SECTION libdevel
  SUMMARY "audio services for call recordings - development files"
  DESCRIPTION "ZidOvave reads and writes the audio of call recordings: buffer codecs, a G.72x\nengine, WAV and MPEG readers and noise suppression.\n\nThis package contains the header for C and C++ callers, the link to the shared\nlibrary, the pkg-config file and the CMake package (ZidOvave::zidovave)."
  DEPENDS "libzidovave1 (= @ZV_DEB_VERSION@)")
zv_package(tools NAME zidovave-tools SECTION sound
  SUMMARY "${ZV_TOOL_SUMMARY}"
  DESCRIPTION "zidovave shows the format, duration, start time and private record of call\nrecordings, decodes them to PCM of any shape, encodes them with the codecs of\nthe ZidOvave library, removes noise and draws spectrograms."
  DEPENDS "libzidovave1 (>= @ZV_DEB_VERSION@)")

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

function(zv_write_packages)
  find_program(GZIP gzip REQUIRED)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/changelog.Debian.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${ZV_DEBIAN_DIR}/changelog ${CMAKE_BINARY_DIR}/changelog.Debian
    COMMAND ${GZIP} -9nf ${CMAKE_BINARY_DIR}/changelog.Debian
    DEPENDS ${ZV_DEBIAN_DIR}/changelog
    VERBATIM)
  add_custom_target(zidovave-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.Debian.gz)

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
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # CPack adds postinst and postrm scripts that call ldconfig to a package
  # with a library under /usr/lib; the trigger does that work.
  set(CPACK_POST_BUILD_SCRIPTS ${ZV_DEBIAN_DIR}/drop_ldconfig_scripts.cmake)

  get_cmake_property(installed COMPONENTS)
  get_property(registered GLOBAL PROPERTY ZV_PACKAGE_COMPONENTS)
  foreach(component IN LISTS installed)
    if(NOT component IN_LIST registered)
      message(WARNING "Files installed with COMPONENT ${component} are in no package: call zv_package(${component} ...)")
    endif()
  endforeach()
  set(CPACK_COMPONENTS_ALL)
  foreach(component IN LISTS registered)
    if(NOT component IN_LIST installed)
      continue()
    endif()
    list(APPEND CPACK_COMPONENTS_ALL ${component})
    string(TOUPPER ${component} upper)
    foreach(field IN ITEMS NAME SECTION SUMMARY DESCRIPTION DEPENDS)
      get_property(${field} GLOBAL PROPERTY ZV_PACKAGE_${component}_${field})
    endforeach()
    string(CONFIGURE "${DEPENDS}" DEPENDS @ONLY)
    set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${NAME})
    set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${SECTION})
    set(CPACK_DEBIAN_${upper}_DESCRIPTION "${SUMMARY}\n${DESCRIPTION}")
    set(CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS "${DEPENDS}")
    zv_install_package_docs(${component} ${NAME})
  endforeach()
  include(CPack)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zv_write_packages)
