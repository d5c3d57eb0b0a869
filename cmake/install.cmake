# What `cmake --install` puts in place: the shared library (with its
# SONAME), the public header, the tool, a pkg-config file and the CMake
# package that gives ZidOvave::zidovave.
include(CMakePackageConfigHelpers)

set(ZV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZidOvave)

install(TARGETS zidovave EXPORT ZidOvaveTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
install(FILES ${CMAKE_SOURCE_DIR}/include/zidovave/zidovave.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zidovave COMPONENT development)
install(TARGETS zidovave-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

install(EXPORT ZidOvaveTargets NAMESPACE ZidOvave:: DESTINATION ${ZV_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ZidOvaveConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/ZidOvaveConfig.cmake INSTALL_DESTINATION ${ZV_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ZidOvaveConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ZidOvaveConfig.cmake ${CMAKE_BINARY_DIR}/ZidOvaveConfigVersion.cmake
        DESTINATION ${ZV_CMAKE_DIR} COMPONENT development)

# The pkg-config file finds the prefix from its own place, so that a staged
# or relocated install works as well as the installed one.
file(RELATIVE_PATH ZV_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
configure_file(${CMAKE_CURRENT_LIST_DIR}/zidovave.pc.in ${CMAKE_BINARY_DIR}/zidovave.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/zidovave.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
