# 32-bit Windows with Debian's mingw-w64 (the posix thread model, whose
# runtime is winpthreads), the programs run under Wine.
#
# ZV_WINDOWS_DEPS names the prefix of the cross-built static libraries
# (scripts/build-windows-deps.sh prints it); pkg-config and the find_*
# commands look there and in the mingw-w64 sysroot only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(ZV_TARGET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZV_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZV_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZV_TARGET}-windres)
set(CMAKE_AR ${ZV_TARGET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${ZV_TARGET}-ranlib CACHE FILEPATH "")

# SSE2 floating point, as every processor of a supported Windows has it:
# the x87 unit's excess precision would round differently from the x86-64
# build.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

set(CMAKE_CROSSCOMPILING_EMULATOR wine)

if(NOT ZV_WINDOWS_DEPS AND DEFINED ENV{ZV_WINDOWS_DEPS})
  set(ZV_WINDOWS_DEPS $ENV{ZV_WINDOWS_DEPS})
endif()
# try_compile projects see this file again; hand the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZV_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${ZV_TARGET} ${ZV_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(ZV_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${ZV_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
