# What `cmake --install` puts in place, by component (one Debian package each,
# see packaging.cmake):
#   library      the shared library with its SONAME
#   development  the public header, the .so link, a pkg-config file and the
#                CMake package that gives ZidOvave::zidovave
#   tools        the command-line tool and its manual page
include(CMakePackageConfigHelpers)

get_target_property(ZV_LIBRARY_VERSION zidovave VERSION)
set(ZV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZidOvave)

install(TARGETS zidovave EXPORT ZidOvaveTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)
install(FILES ${CMAKE_SOURCE_DIR}/include/zidovave/zidovave.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zidovave COMPONENT development)
install(TARGETS zidovave-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)

install(EXPORT ZidOvaveTargets NAMESPACE ZidOvave:: DESTINATION ${ZV_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ZidOvaveConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/ZidOvaveConfig.cmake INSTALL_DESTINATION ${ZV_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ZidOvaveConfigVersion.cmake VERSION ${ZV_LIBRARY_VERSION}
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ZidOvaveConfig.cmake ${CMAKE_BINARY_DIR}/ZidOvaveConfigVersion.cmake
        DESTINATION ${ZV_CMAKE_DIR} COMPONENT development)

# The pkg-config file names the prefix it is installed under, absolute, as
# Debian's tools expect: the prefix is filled in when installing (/usr in the
# packages, DIR for `cmake --install --prefix DIR`).
set(ZV_PC_PREFIX "@ZV_PC_PREFIX@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zidovave.pc.in ${CMAKE_BINARY_DIR}/zidovave.pc.in @ONLY)
install(CODE "set(ZV_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${CMAKE_BINARY_DIR}/zidovave.pc.in\" \"${CMAKE_BINARY_DIR}/zidovave.pc\" @ONLY)"
  COMPONENT development)
install(FILES ${CMAKE_BINARY_DIR}/zidovave.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# The tool's manual page, made by help2man from the built tool's --help and
# --version, with each command's --help in a COMMANDS section and the
# README's sections on the batch job and on Python, so it follows the tool. Instrumented builds are not installed and skip it.
if(NOT ZV_SANITIZE AND NOT ZV_FUZZ AND NOT ZV_TSAN AND NOT ZV_COVERAGE)
  find_program(HELP2MAN help2man REQUIRED)
  find_program(GZIP gzip REQUIRED)
  set(ZV_MANPAGE ${CMAKE_BINARY_DIR}/zidovave.1)
  set(ZV_MANPAGE_COMMANDS ${CMAKE_BINARY_DIR}/zidovave.h2m)
  add_custom_command(
    OUTPUT ${ZV_MANPAGE}.gz
    COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:zidovave-cli> -DREADME=${CMAKE_SOURCE_DIR}/README.md
            -DOUTPUT=${ZV_MANPAGE_COMMANDS} -P ${CMAKE_CURRENT_LIST_DIR}/manpage_commands.cmake
    COMMAND ${HELP2MAN} --no-info --section=1 --name=${ZV_TOOL_SUMMARY} --include=${ZV_MANPAGE_COMMANDS}
            --output=${ZV_MANPAGE} $<TARGET_FILE:zidovave-cli>
    COMMAND ${GZIP} -9nf ${ZV_MANPAGE}
    DEPENDS zidovave-cli ${CMAKE_CURRENT_LIST_DIR}/manpage_commands.cmake ${CMAKE_SOURCE_DIR}/README.md
    COMMENT "Writing the manual page of zidovave from its --help"
    VERBATIM)
  add_custom_target(zidovave-manpage ALL DEPENDS ${ZV_MANPAGE}.gz)
  install(FILES ${ZV_MANPAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
endif()
