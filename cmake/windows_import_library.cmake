# ZidOvave.lib, the import library that MSVC's linker (and lld-link) take,
# made from the module-definition file with llvm-dlltool, beside
# libZidOvave.dll.a, which the link makes for mingw-w64's linker. Both name
# the DLL's 25 exports, the four C++ ones under their decorated names.
find_program(ZV_LLVM_DLLTOOL llvm-dlltool REQUIRED)
set(ZV_IMPORT_LIB ${CMAKE_BINARY_DIR}/ZidOvave.lib)
add_custom_command(
  OUTPUT ${ZV_IMPORT_LIB}
  COMMAND ${ZV_LLVM_DLLTOOL} -m i386 -d ${ZV_DEF_FILE} -D ZidOvave.dll -l ${ZV_IMPORT_LIB}
  DEPENDS ${ZV_DEF_FILE}
  COMMENT "Import library ZidOvave.lib")
add_custom_target(zidovave_import_lib ALL DEPENDS ${ZV_IMPORT_LIB})
