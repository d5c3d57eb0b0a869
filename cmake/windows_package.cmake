# `make windows-package`: build/windows/zidovave-<version>-win32.zip (CPack
# ZIP): the DLL and the tool in bin\, the header in include\, both import
# libraries and the module-definition file in lib\, and a README for
# Windows callers (cmake/windows/README.txt).
set(ZV_VERSION ${PROJECT_VERSION}.0)
install(TARGETS zidovave RUNTIME DESTINATION bin ARCHIVE DESTINATION lib COMPONENT windows)
install(TARGETS zidovave-cli RUNTIME DESTINATION bin COMPONENT windows)
install(FILES ${ZV_IMPORT_LIB} ${ZV_DEF_FILE} DESTINATION lib COMPONENT windows)
install(FILES ${CMAKE_SOURCE_DIR}/include/zidovave/zidovave.h DESTINATION include/zidovave COMPONENT windows)
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/README.txt ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION . COMPONENT windows)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zidovave)
set(CPACK_PACKAGE_VERSION ${ZV_VERSION})
set(CPACK_PACKAGE_FILE_NAME zidovave-${ZV_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
