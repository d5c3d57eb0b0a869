# ZidOvave.dll, the library as 32-bit Windows programs load it
# (cmake/toolchain-i686-w64-mingw32.cmake).
#
# The module-definition file names the 25 exports; the DLL and every test
# program carry libgcc, libstdc++, winpthreads and the dependencies inside,
# so they import Windows system DLLs only. libZidOvave.dll.a, the import
# library for mingw-w64 callers, is rewritten after the link (below).
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  message(FATAL_ERROR "ZidOvave.dll is a 32-bit library (i686-w64-mingw32)")
endif()

set(ZV_WINDOWS_DEPS "" CACHE PATH "Prefix of the cross-built dependencies (scripts/build-windows-deps.sh)")

set(ZV_DEF_FILE ${CMAKE_SOURCE_DIR}/src/api/ZidOvave.def)
target_sources(zidovave PRIVATE ${ZV_DEF_FILE})
set_target_properties(zidovave PROPERTIES OUTPUT_NAME ZidOvave PREFIX "" LINK_DEPENDS ${ZV_DEF_FILE})
target_link_options(zidovave PRIVATE -static)
add_link_options(-static)
# What the static libmpg123 takes from the system (its pkg-config file
# says so for static linking only), linked after it.
set_property(TARGET PkgConfig::MPG123 APPEND PROPERTY INTERFACE_LINK_LIBRARIES shlwapi)
# windows.h without its min and max macros, which std::min and std::max meet.
target_compile_definitions(zidovave_objects PUBLIC NOMINMAX)

# mingw-w64's g++ names the four C++ functions by its own decoration, so the
# import library that the link writes (export names only) serves its C
# callers alone. dlltool makes one in its place from the same .def, in which
# g++'s names bind to the MSVC-named exports ("name == export").
file(READ ${ZV_DEF_FILE} ZV_DEF)
string(REGEX REPLACE "(\\?[^ \n]+) = ([^ \n]+)" "\\2 == \\1" ZV_MINGW_DEF "${ZV_DEF}")
file(WRITE ${CMAKE_BINARY_DIR}/ZidOvave-mingw.def "${ZV_MINGW_DEF}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZV_DEF_FILE})
add_custom_command(TARGET zidovave POST_BUILD
                   COMMAND ${ZV_TARGET}-dlltool -d ${CMAKE_BINARY_DIR}/ZidOvave-mingw.def -D ZidOvave.dll
                           -l $<TARGET_LINKER_FILE:zidovave>
                   COMMENT "Import library for mingw-w64 callers")

# The tests run under Wine in a prefix of the build tree, created by the
# first test (the fixture wine_prefix) and kept for the next runs.
set(ZV_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(ZV_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
file(WRITE ${ZV_WINE_RUN}
     "#!/bin/sh\n"
     "# Runs a Windows program of this tree under Wine, in the tree's own prefix.\n"
     "export WINEPREFIX='${ZV_WINEPREFIX}' WINEDEBUG=\${WINEDEBUG:--all} WINEDLLOVERRIDES='mscoree,mshtml='\n"
     "exec wine \"\$@\"\n")
file(CHMOD ${ZV_WINE_RUN} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZV_WINE_RUN})
